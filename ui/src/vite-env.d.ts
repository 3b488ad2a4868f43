/// <reference types="vite/client" />

declare const __LYRAFOLD_DEFAULT_SERVER_ORIGIN__: string;

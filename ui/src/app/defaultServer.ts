// The backend offered when nothing is stored yet: a build setting (vite.config.ts).
export const defaultServerOrigin: string = __LYRAFOLD_DEFAULT_SERVER_ORIGIN__;

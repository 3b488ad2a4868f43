// Row actions lead to screens built elsewhere; each is offered once its screen exists.
export const chartEditorReady = true;
export const sessionSetupReady = true;

// The client libraries, re-exported for code outside this package (the load benchmark).
export { createClient, type SupabaseClient, type RealtimeChannel } from "@supabase/supabase-js";
export { Upload } from "tus-js-client";
export { default as WebSocket } from "ws";
export { default as pg } from "pg";

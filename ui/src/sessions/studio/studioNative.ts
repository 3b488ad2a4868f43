// The native commands the studio sends; each rejects with the core's German sentence.
import { invoke, invokeBytes } from "../../lib/native";
import type { AudioDevices, AudioStatus, LocalTake, StartRequest } from "./studioTypes";

export const audioDevices = () => invoke<AudioDevices>("audio_devices");
export const audioStatus = () => invoke<AudioStatus>("audio_status");
export const audioStart = (request: StartRequest) => invoke<null>("audio_start", { request });
export const audioStop = () => invoke<null>("audio_stop");
export const audioPrepare = (url: string, origin: string) => invoke<string>("audio_prepare", { url, origin });
export const audioRelease = (id: string) => invoke<null>("audio_release", { id });
export const audioTakes = (userId: string, sessionId: string) =>
  invoke<LocalTake[]>("audio_takes", { userId, sessionId });
export const audioReadTake = (id: string, userId: string) => invokeBytes("audio_read_take", { id, userId });
export const audioDeleteTake = (id: string, userId: string) =>
  invoke<null>("audio_delete_take", { id, userId });

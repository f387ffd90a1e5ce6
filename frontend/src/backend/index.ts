export { App } from './app';
export { errorText, guardClose, photoSource, releasePhotoSource, setWindowDirection, setWindowTheme } from './bridge';
export type { PhotoSize, WindowTheme } from './bridge';
export * from './types';
export type * from './overview';
export * from './spreadsheetTypes';

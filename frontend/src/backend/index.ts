export { App } from './app';
export { errorText, guardClose, setWindowDirection, setWindowTheme } from './bridge';
export type { WindowTheme } from './bridge';
export * from './types';
export type * from './overview';
export * from './spreadsheetTypes';

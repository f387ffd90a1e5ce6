export { App } from './app';
export { errorText, setWindowTheme } from './bridge';
export type { WindowTheme } from './bridge';
export * from './types';

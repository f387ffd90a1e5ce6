export { dictionaries, makeT, normalizeLanguage } from './t';
export type { Language, Translate } from './t';

export { dictionaries, fill, isolate, k, makeT, normalizeLanguage } from './t';
export type { Dictionary, Language, Translate } from './t';
export { COUNTED, countKey, countText, pluralCategories, type Counted } from './plural';
export { explainMessage, translateRefusal } from './refusals';

// Deployment settings of the build that the page shows (the maker's site and phone).
// The CMake build passes them to Vite from its cache variables; a plain `vite build`
// without them gets the neutral defaults below.
export const deployment = {
  makerSiteUrl: import.meta.env.VITE_MAKER_SITE_URL || 'https://www.kelvarinth.invalid/',
  makerSiteLabel: import.meta.env.VITE_MAKER_SITE_LABEL || 'www.kelvarinth.invalid',
  makerPhone: import.meta.env.VITE_MAKER_PHONE || '',
};

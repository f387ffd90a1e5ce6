/**
 * The advertising strip's place at the bottom of the window. The feed and its rotation arrive with
 * the feed work; until then the strip stays hidden and only its room is kept.
 */
export function AdBanner() {
  return <footer className="ad-banner" hidden />;
}

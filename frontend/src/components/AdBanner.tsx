import { useEffect, useRef, useState } from 'react';
import { App } from '../backend';
import { initialBanner, startAdRotation, type AdRotation, type BannerState } from './adRotation';
import { isolate } from '../i18n';

/** The advertising strip at the bottom of the window, fed and timed by the maker's feed. */
export function AdBanner() {
  const [state, setState] = useState<BannerState>(initialBanner);
  const rotation = useRef<AdRotation | null>(null);

  useEffect(() => {
    const r = startAdRotation(App.FetchAds, setState);
    rotation.current = r;
    return () => r.stop();
  }, []);

  const item = state.items[state.index];
  if (!state.visible || !item || state.imageFailed) return <footer className="ad-banner" hidden />;

  const image = (
    <img
      src={item.image}
      alt={item.title}
      title={item.link.trim() ? undefined : isolate(item.title)}
      draggable={false}
      onError={() => rotation.current?.markImageFailed()}
    />
  );
  const link = item.link.trim();
  return (
    <footer className="ad-banner">
      {link ? (
        <button
          type="button"
          className="ad-link"
          title={isolate(item.title || 'ad')}
          aria-label={item.title || 'ad'}
          onClick={() => void App.OpenExternalURL(link).catch(() => {})}
        >
          {image}
        </button>
      ) : (
        image
      )}
    </footer>
  );
}

import { useRef, useState } from 'react';
import { App, errorText } from '../backend';
import { translateRefusal, type Translate } from '../i18n';
import type { Nav } from '../views/nav';
import type { SearchStore } from '../views/search/useSearch';
import type { CardStore } from '../views/card/useCard';
import type { MatchingStore } from '../views/matching/useMatching';
import { syncResultLine } from '../syncLine';

const SYNC_INTERVAL_MS = 45_000;

export type SyncStore = ReturnType<typeof useSync>;

/** Web sync: the pass on demand and on a timer, its result line, and its settings. */
export function useSync(nav: Nav, t: Translate, search: SearchStore, card: CardStore, matching: MatchingStore) {
  const [syncing, setSyncing] = useState(false);
  const [line, setLine] = useState('');
  const [url, setUrl] = useState('');
  const tRef = useRef(t);
  tRef.current = t;
  // The timer keeps the functions of the first render; they must reach today's stores.
  const live = useRef({ search, card, matching });
  live.current = { search, card, matching };

  // One pass at a time: a click while the timer's pass runs (or a double click) adds nothing.
  const running = useRef(false);

  const run = async () => {
    if (running.current) return;
    running.current = true;
    setSyncing(true);
    try {
      const res = await App.SyncNow();
      setLine(syncResultLine(res, tRef.current));
      await live.current.search.run();
      await live.current.card.reloadOpen();
      await live.current.matching.reloadSuggestions();
    } catch (err) {
      const msg = errorText(err);
      nav.fail(msg);
      setLine(translateRefusal(msg, tRef.current));
    } finally {
      running.current = false;
      setSyncing(false);
    }
  };

  /** Starts the periodic pass; the returned function stops it. */
  const startTimer = () => {
    const timer = window.setInterval(() => void run(), SYNC_INTERVAL_MS);
    return () => window.clearInterval(timer);
  };

  /** Resolves to whether sync is enabled; the address is kept for the settings dialog. */
  const loadSettings = async () => {
    const s = await App.GetSyncSettings();
    setUrl(s?.baseUrl ?? '');
    return s?.enabled !== false;
  };

  /** An empty key keeps the one in use; the time mark goes empty, which keeps the backend's. */
  const saveSettings = async (enabled: boolean, apiKey: string) => {
    await App.SaveSyncSettings({ enabled, baseUrl: url, apiKey: apiKey.trim(), since: '' });
  };

  return { syncing, line, url, run, startTimer, loadSettings, saveSettings };
}

import { useEffect } from 'react';
import { App } from '../backend';

const POLL_MS = 15_000;

/**
 * The automatic backup of start-up runs in the background; when it fails, its message is
 * shown once. The backend hands the message over only once, so polling stops after the
 * backup has ended.
 */
export function useBackupNotice(show: (message: string) => void) {
  useEffect(() => {
    let timer = 0;
    let stopped = false;
    const check = async () => {
      try {
        const status = await App.BackupStatus();
        if (status?.notice) show(status.notice);
        if (status?.running && !stopped) timer = window.setTimeout(() => void check(), POLL_MS);
      } catch {
        // Older backends and a closed database have nothing to say here.
      }
    };
    void check();
    return () => {
      stopped = true;
      window.clearTimeout(timer);
    };
    // Once, at start-up.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

import { useEffect, useState } from 'react';
import { App, type OutboxStatus } from '../backend';
import { translateRefusal, type Language, type Translate } from '../i18n';
import { fill } from '../i18n/t';
import { backupTime } from '../backup/backupText';

const REFRESH_MS = 5_000;

interface Props {
  t: Translate;
  language: Language;
  /** Changes after every sync pass, so the panel reads the outbox again at once. */
  passLine: string;
}

/** What still waits to reach the web service, the newest failure, and what the site refused. */
export function OutboxPanel({ t, language, passLine }: Props) {
  const [status, setStatus] = useState<OutboxStatus | null>(null);

  useEffect(() => {
    let live = true;
    const read = () =>
      App.OutboxStatus()
        .then((s) => {
          if (live) setStatus(s);
        })
        .catch(() => {});
    void read();
    const timer = window.setInterval(() => void read(), REFRESH_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [passLine]);

  if (!status) return null;
  const ended = status.ended ?? [];
  return (
    <div className="outbox-panel" data-testid="outbox-panel">
      <p className="muted" role="status">
        {status.waiting > 0 ? fill(t('outbox.waiting'), { n: String(status.waiting) }) : t('outbox.all_sent')}
      </p>
      {status.lastFailure ? (
        <p className="outbox-failure">
          {t('outbox.last_failure')}: <bdi>{translateRefusal(status.lastFailure, t)}</bdi>
          {status.retrying ? ` · ${t('outbox.retrying')}` : ''}
        </p>
      ) : null}
      {ended.length > 0 ? (
        <>
          <h4>{t('outbox.refused_title')}</h4>
          <ul className="outbox-ended">
            {ended.map((e, i) => (
              <li key={`${e.endedAt}-${e.publicId}-${i}`}>
                <bdi>{e.name || e.publicId}</bdi> · {e.kind === 'profile' ? t('outbox.kind_profile') : t('outbox.kind_status')} ·{' '}
                {translateRefusal(e.error, t)} <span className="muted">({backupTime(e.endedAt, language)})</span>
              </li>
            ))}
          </ul>
        </>
      ) : null}
    </div>
  );
}

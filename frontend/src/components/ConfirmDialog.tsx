import { useEffect, useState } from 'react';
import type { Translate } from '../i18n';
import { Modal } from './Modal';

interface Question {
  text: string;
  /** The dictionary key of the button that says yes. */
  yes: string;
  danger: boolean;
  answer: (yes: boolean) => void;
}

let ask: ((q: Question) => void) | null = null;

/**
 * Asks the user a yes-or-no question in the page's own dialog, in the page's language. The
 * desktop window would otherwise show the toolkit's English box titled with the page's address.
 * Without a mounted host (no page) the answer is no: nothing destructive happens unasked.
 */
export function askConfirm(text: string, { yes = 'OK', danger = false }: { yes?: string; danger?: boolean } = {}): Promise<boolean> {
  return new Promise((resolve) => {
    if (!ask) resolve(false);
    else ask({ text, yes, danger, answer: resolve });
  });
}

/** Shows the questions asked through `askConfirm`, one at a time. */
export function ConfirmHost({ t }: { t: Translate }) {
  const [queue, setQueue] = useState<Question[]>([]);
  useEffect(() => {
    ask = (q) => setQueue((list) => [...list, q]);
    return () => {
      ask = null;
    };
  }, []);
  const current = queue[0];
  if (!current) return null;
  const answer = (yes: boolean) => {
    current.answer(yes);
    setQueue((list) => list.slice(1));
  };
  return (
    <Modal
      key={queue.length}
      className="confirm-dialog"
      label={t('Please confirm')}
      onClose={() => answer(false)}
      actions={
        <>
          <button type="button" className={current.danger ? 'btn danger' : 'btn primary'} onClick={() => answer(true)}>
            {t(current.yes)}
          </button>
          <button type="button" className="btn" onClick={() => answer(false)}>
            {t('Cancel')}
          </button>
        </>
      }
    >
      <p className="confirm-text" dir="auto">
        {current.text}
      </p>
    </Modal>
  );
}

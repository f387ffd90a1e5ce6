import { useState } from 'react';
import { explainMessage, type Translate } from '../i18n';

/**
 * A text from the backend in the interface's language. What the system itself said stays one
 * click away under "details", for whoever looks after the computer.
 */
export function BackendText({ t, message }: { t: Translate; message: string }) {
  const [open, setOpen] = useState(false);
  const shown = explainMessage(message, t);
  return (
    <span className="backend-text">
      <span dir="auto">{shown.text}</span>
      {shown.details ? (
        <>
          {' '}
          <button type="button" className="link details-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
            {t('error.details')}
          </button>
          {open ? (
            <code className="message-details" dir="ltr">
              {shown.details}
            </code>
          ) : null}
        </>
      ) : null}
    </span>
  );
}

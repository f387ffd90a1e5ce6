import { useState } from 'react';
import { errorText } from '../backend';
import type { Translate } from '../i18n';
import { BackendText } from './BackendText';
import { Modal } from './Modal';
import { textDir } from './textDir';

interface Props {
  t: Translate;
  reasons: readonly string[];
  /** A reason as the reader is shown it; the value stored stays the reason itself. */
  reasonLabel: (reason: string) => string;
  onConfirm: (reason: string, notes: string) => Promise<void>;
  onCancel: () => void;
}

/** Mounted fresh for every partner, so reason, notes and error always start empty. */
export function RejectDialog({ t, reasons, reasonLabel, onConfirm, onCancel }: Props) {
  const [reason, setReason] = useState('');
  const [notes, setNotes] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const confirm = async () => {
    setBusy(true);
    setError('');
    try {
      await onConfirm(reason, notes);
    } catch (err) {
      setError(errorText(err));
      setBusy(false);
    }
  };

  return (
    <Modal
      title={t('Reject match')}
      label={t('Reject match')}
      onClose={onCancel}
      actions={
        <>
          <button type="button" className="btn" disabled={busy} onClick={onCancel}>
            {t('Cancel')}
          </button>
          <button type="button" className="btn danger" disabled={busy} onClick={() => void confirm()}>
            {t('Confirm reject')}
          </button>
        </>
      }
    >
      <label className="field">
        <span>{t('Rejection reason')}</span>
        <select name="reason" value={reason} onChange={(e) => setReason(e.target.value)}>
          <option value="">{t('Select reason')}</option>
          {reasons.map((r) => (
            <option key={r} value={r}>
              {reasonLabel(r)}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span>{t('Rejection notes')}</span>
        <textarea name="notes" dir={textDir(notes)} rows={3} value={notes} placeholder={t('Rejection notes placeholder')} onChange={(e) => setNotes(e.target.value)} />
      </label>
      {error ? (
        <div className="save-error" role="alert">
          <BackendText t={t} message={error} />
        </div>
      ) : null}
    </Modal>
  );
}

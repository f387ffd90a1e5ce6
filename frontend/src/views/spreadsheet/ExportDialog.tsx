import { useState } from 'react';
import { App, type ExportFilter } from '../../backend';
import { type Translate } from '../../i18n';
import { Modal } from '../../components/Modal';
import { AsyncButton } from '../../components/AsyncButton';

interface Props {
  t: Translate;
  /** The list as the search shows it: its filter, its order and the interface's language. */
  list: ExportFilter;
  onClose: () => void;
  onSaved: (path: string) => void;
  onFail: (err: unknown) => void;
}

/** The current list or the whole card file, as .xlsx or .csv, private notes only when ticked. */
export function ExportDialog({ t, list, onClose, onSaved, onFail }: Props) {
  const [whole, setWhole] = useState(false);
  const [format, setFormat] = useState<'xlsx' | 'csv'>('xlsx');
  const [includePrivate, setIncludePrivate] = useState(false);

  const run = async () => {
    try {
      const path = await App.ExportCardsSpreadsheet({ ...list, whole }, format, includePrivate);
      if (path) onSaved(path);
      onClose();
    } catch (err) {
      onFail(err);
    }
  };

  return (
    <Modal
      title={t('Export to a spreadsheet')}
      label={t('Export to a spreadsheet')}
      className="narrow"
      onClose={onClose}
      actions={
        <>
          <button type="button" className="btn" onClick={onClose}>
            {t('Cancel')}
          </button>
          <AsyncButton className="btn primary" onRun={run}>
            {t('Export')}
          </AsyncButton>
        </>
      }
    >
      <fieldset className="choice">
        <label className="check">
          <input type="radio" name="exportWhat" checked={!whole} onChange={() => setWhole(false)} />
          <span>{t('The current list')}</span>
        </label>
        <label className="check">
          <input type="radio" name="exportWhat" checked={whole} onChange={() => setWhole(true)} />
          <span>{t('The whole card file')}</span>
        </label>
      </fieldset>
      <fieldset className="choice">
        <legend>{t('File format')}</legend>
        <label className="check">
          <input type="radio" name="exportFormat" checked={format === 'xlsx'} onChange={() => setFormat('xlsx')} />
          <span>Excel (.xlsx)</span>
        </label>
        <label className="check">
          <input type="radio" name="exportFormat" checked={format === 'csv'} onChange={() => setFormat('csv')} />
          <span>CSV</span>
        </label>
      </fieldset>
      <label className="check">
        <input type="checkbox" name="includePrivate" checked={includePrivate} onChange={(e) => setIncludePrivate(e.target.checked)} />
        <span>{t('Include private notes')}</span>
      </label>
    </Modal>
  );
}

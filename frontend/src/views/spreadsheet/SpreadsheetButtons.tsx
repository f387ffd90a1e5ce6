import { useState } from 'react';
import './spreadsheet.css';
import { FileDown, FileUp, Undo2, X } from 'lucide-react';
import type { ExportFilter, ImportSummary } from '../../backend';
import { fill, type Translate } from '../../i18n';
import { Modal } from '../../components/Modal';
import { ImportDialog } from './ImportDialog';
import { ExportDialog } from './ExportDialog';
import { ImportSummaryView } from './ImportSummaryView';

interface Props {
  t: Translate;
  /** The list on screen, for the export. */
  list: ExportFilter;
  /** Cards were added or changed: search again. */
  onChanged: () => void;
  onFail: (err: unknown) => void;
}

/** The search view's way in and out of spreadsheets; the last import can be undone until the next one. */
export function SpreadsheetButtons({ t, list, onChanged, onFail }: Props) {
  const [dialog, setDialog] = useState<'import' | 'export' | 'last' | null>(null);
  const [last, setLast] = useState<ImportSummary | null>(null);
  const [saved, setSaved] = useState('');

  return (
    <div className="spreadsheet-buttons">
      <button type="button" className="btn" onClick={() => setDialog('import')}>
        <FileUp size={16} /> {t('Import from a spreadsheet')}
      </button>
      <button type="button" className="btn" onClick={() => setDialog('export')}>
        <FileDown size={16} /> {t('Export to a spreadsheet')}
      </button>
      {last ? (
        <button type="button" className="btn ghost" onClick={() => setDialog('last')}>
          <Undo2 size={16} /> {t('Undo last import')}
        </button>
      ) : null}
      {saved ? (
        <div className="export-notice" role="status">
          {/* No "Open file": the program hands only PDF files to the system's opener. */}
          <bdi>{fill(t('export.saved'), { path: saved })}</bdi>
          <button type="button" className="btn ghost icon small" aria-label={t('Close')} onClick={() => setSaved('')}>
            <X size={14} />
          </button>
        </div>
      ) : null}
      {dialog === 'import' ? (
        <ImportDialog
          t={t}
          onClose={() => setDialog(null)}
          onImported={(s) => {
            setLast(s);
            onChanged();
          }}
          onFail={onFail}
          onUndone={() => {
            setLast(null);
            onChanged();
          }}
        />
      ) : null}
      {dialog === 'export' ? (
        <ExportDialog t={t} list={list} onClose={() => setDialog(null)} onSaved={setSaved} onFail={onFail} />
      ) : null}
      {dialog === 'last' && last ? (
        <Modal
          title={t('Import summary')}
          label={t('Import summary')}
          onClose={() => setDialog(null)}
          actions={
            <button type="button" className="btn primary" onClick={() => setDialog(null)}>
              {t('Close')}
            </button>
          }
        >
          <ImportSummaryView
            t={t}
            summary={last}
            onFail={onFail}
            onUndone={() => {
              setLast(null);
              onChanged();
            }}
          />
        </Modal>
      ) : null}
    </div>
  );
}

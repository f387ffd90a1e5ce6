import { useState } from 'react';
import { App, type ImportSummary } from '../../backend';
import { fill, type Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { problemText, reportCSV } from './importSteps';

interface Props {
  t: Translate;
  summary: ImportSummary;
  onFail: (err: unknown) => void;
  /** The import was undone; the list is searched again. */
  onUndone?: () => void;
}

/** What an import did, its report as CSV, and its undo. */
export function ImportSummaryView({ t, summary, onFail, onUndone }: Props) {
  const [note, setNote] = useState('');
  const [undone, setUndone] = useState(false);

  const save = async () => {
    try {
      const path = await App.SaveImportReport(reportCSV(t, summary));
      if (path) setNote(fill(t('import.report_saved'), { path }));
    } catch (err) {
      onFail(err);
    }
  };
  const undo = async () => {
    try {
      const r = await App.UndoImport(summary.importId);
      setUndone(true);
      setNote(fill(t('import.undone'), { deleted: r.deleted, restored: r.restored }));
      onUndone?.();
    } catch (err) {
      onFail(err);
    }
  };

  return (
    <div className="import-summary">
      <dl className="import-counts">
        <div>
          <dt>{t('Created')}</dt>
          <dd data-count="created">{summary.created}</dd>
        </div>
        <div>
          <dt>{t('Filled')}</dt>
          <dd data-count="filled">{summary.filled}</dd>
        </div>
        <div>
          <dt>{t('Skipped')}</dt>
          <dd data-count="skipped">{summary.skipped}</dd>
        </div>
        <div>
          <dt>{t('Refused')}</dt>
          <dd data-count="refused">{summary.refused.length}</dd>
        </div>
      </dl>
      {summary.refused.length > 0 ? (
        <ul className="import-refused-list">
          {summary.refused.map((p, i) => (
            <li key={i}>{problemText(t, p)}</li>
          ))}
        </ul>
      ) : null}
      <div className="import-summary-actions">
        <AsyncButton className="btn" onRun={save}>
          {t('Save report')}
        </AsyncButton>
        <AsyncButton className="btn danger" disabled={undone} onRun={undo}>
          {t('Undo import')}
        </AsyncButton>
      </div>
      {note ? (
        <p role="status" className="import-note">
          <bdi>{note}</bdi>
        </p>
      ) : null}
    </div>
  );
}

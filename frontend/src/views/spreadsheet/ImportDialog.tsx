import { useRef, useState } from 'react';
import { FileUp } from 'lucide-react';
import {
  App,
  type Candidate,
  type DuplicateRow,
  type ImportAction,
  type ImportCheck,
  type ImportOptions,
  type ImportPreview,
  type ImportProgress,
  type ImportSummary,
} from '../../backend';
import { fill, k, type Translate } from '../../i18n';
import { Modal } from '../../components/Modal';
import { AsyncButton } from '../../components/AsyncButton';
import { readAsDataURL } from '../card-editor/readFile';
import { ACTIONS, columnIndex, fixesOf, problemText } from './importSteps';
import { ImportSummaryView } from './ImportSummaryView';

interface Props {
  t: Translate;
  onClose: () => void;
  /** The import was written: the list is searched again and the summary kept for its undo. */
  onImported: (summary: ImportSummary) => void;
  onFail: (err: unknown) => void;
  onUndone: () => void;
}

type Step = 'file' | 'columns' | 'review' | 'summary';

const REASONS: Record<string, string> = {
  phone: k('Same phone'),
  email: k('Same email'),
  name_birth: k('Same name and birth date'),
  name: k('Same name'),
};

/** Choose a file, match its columns, review what cannot be read and what may be there already, import. */
export function ImportDialog({ t, onClose, onImported, onFail, onUndone }: Props) {
  const [step, setStep] = useState<Step>('file');
  const [file, setFile] = useState<{ name: string; data: string } | null>(null);
  const [preview, setPreview] = useState<ImportPreview | null>(null);
  const [mapping, setMapping] = useState<string[]>([]);
  const [check, setCheck] = useState<ImportCheck | null>(null);
  const [fixes, setFixes] = useState<Record<string, string>>({});
  const [perRow, setPerRow] = useState<Record<number, ImportAction>>({});
  const [forAll, setForAll] = useState<ImportAction>('skip');
  const [summary, setSummary] = useState<ImportSummary | null>(null);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const input = useRef<HTMLInputElement>(null);

  const language = t.lang ?? 'he';

  /** Runs a long call while the progress bar follows it; Cancel stops it in the backend. */
  const withProgress = async <T,>(run: () => Promise<T>): Promise<T> => {
    setProgress({ phase: '', done: 0, total: 0 });
    // A progress answer that arrives after the work ended must not bring the bar (and the
    // disabled buttons) back.
    let finished = false;
    const timer = window.setInterval(() => {
      App.ImportProgress().then((p) => {
        if (!finished) setProgress(p);
      }, () => undefined);
    }, 250);
    try {
      return await run();
    } finally {
      finished = true;
      window.clearInterval(timer);
      setProgress(null);
    }
  };

  const options = (): ImportOptions => ({
    mapping,
    fixes: fixesOf(fixes),
    decisions: { all: forAll, ...Object.fromEntries(Object.entries(perRow).map(([row, a]) => [row, a])) },
  });

  const choose = async (chosen: File | undefined) => {
    if (!chosen) return;
    try {
      const data = await readAsDataURL(chosen);
      const p = await App.PreviewImport(chosen.name, data);
      setFile({ name: chosen.name, data });
      setPreview(p);
      setMapping(p.columns.map((c) => c.field));
      setStep('columns');
    } catch (err) {
      onFail(err);
    } finally {
      if (input.current) input.current.value = '';
    }
  };

  const runCheck = async () => {
    if (!file) return;
    try {
      const c = await withProgress(() => App.CheckImport(file.name, file.data, options()));
      setCheck(c);
      setStep('review');
    } catch (err) {
      onFail(err);
    }
  };

  const runImport = async () => {
    if (!file) return;
    try {
      const s = await withProgress(() => App.ImportCards(file.name, file.data, options()));
      setSummary(s);
      setStep('summary');
      onImported(s);
    } catch (err) {
      onFail(err);
    }
  };

  const busy = progress !== null;
  const progressBar = busy ? (
    <div className="import-progress">
      <progress max={progress.total || 1} value={progress.done} aria-label={t(progress.phase === 'write' ? 'Importing…' : 'Checking…')} />
      <span>{t(progress.phase === 'write' ? 'Importing…' : 'Checking…')}</span>
      <button type="button" className="btn small" onClick={() => void App.CancelImport()}>
        {t('Cancel')}
      </button>
    </div>
  ) : null;

  let body = null;
  let actions = null;
  if (step === 'file') {
    body = (
      <div className="import-file">
        <p>{t('import.file_hint')}</p>
        <label className="btn primary">
          <FileUp size={16} /> {t('Choose a file')}
          <input
            ref={input}
            type="file"
            name="spreadsheet"
            accept=".xlsx,.csv,.tsv,.txt"
            onChange={(e) => void choose(e.target.files?.[0])}
          />
        </label>
      </div>
    );
  } else if (step === 'columns' && preview) {
    body = (
      <>
        <p className="muted">
          <bdi>{file?.name}</bdi> · {fill(t('import.file_info'), { rows: preview.rows, encoding: preview.encoding })}
          {preview.remembered ? ` · ${t('import.remembered')}` : ''}
        </p>
        <div className="import-table-wrap">
          <table className="import-columns">
            <thead>
              <tr>
                <th>{t('Column in the file')}</th>
                <th>{t('Card field')}</th>
                <th>{t('First rows')}</th>
              </tr>
            </thead>
            <tbody>
              {preview.columns.map((col, i) => (
                <tr key={i}>
                  <td>
                    <bdi>{col.header}</bdi>
                  </td>
                  <td>
                    <select
                      aria-label={col.header || `#${i + 1}`}
                      data-column={i}
                      value={mapping[i] ?? ''}
                      onChange={(e) => setMapping(mapping.map((m, j) => (j === i ? e.target.value : m)))}
                    >
                      <option value="">{t('Not imported')}</option>
                      <option value="asNote">{t('Into the notes')}</option>
                      {preview.fields.map((f) => (
                        <option key={f.key} value={f.key}>
                          {f[language]}
                        </option>
                      ))}
                    </select>
                  </td>
                  <td className="samples">
                    {col.samples.slice(0, 3).map((s, j) => (
                      <bdi key={j} dir="auto">
                        {s}
                      </bdi>
                    ))}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {progressBar}
      </>
    );
    actions = (
      <>
        <button type="button" className="btn" disabled={busy} onClick={() => setStep('file')}>
          {t('Back')}
        </button>
        <AsyncButton className="btn primary" disabled={busy} onRun={runCheck}>
          {t('Next')}
        </AsyncButton>
      </>
    );
  } else if (step === 'review' && check && preview) {
    body = (
      <>
        <p className="import-ready">{fill(t('import.ready'), { n: check.ready })}</p>
        {check.refused.length > 0 ? (
          <section className="import-refused">
            <h3>{t('Rows that cannot be read')}</h3>
            <p className="muted">{t('import.refused_hint')}</p>
            <ul>
              {check.refused.map((p, i) => {
                const column = columnIndex(preview.columns, p.column);
                const key = `${p.row}:${column}`;
                return (
                  <li key={i}>
                    <span>{problemText(t, p)}</span>
                    {column >= 0 ? (
                      <input
                        aria-label={`${t('Correct value')} ${p.row}`}
                        placeholder={t('Correct value')}
                        value={fixes[key] ?? ''}
                        onChange={(e) => setFixes({ ...fixes, [key]: e.target.value })}
                      />
                    ) : null}
                  </li>
                );
              })}
            </ul>
          </section>
        ) : null}
        {check.duplicates.length > 0 ? (
          <section className="import-duplicates">
            <div className="import-dup-head">
              <h3>{t('Possible duplicates')}</h3>
              <label className="field">
                <span>{t('For all')}</span>
                <select name="forAll" value={forAll} onChange={(e) => setForAll(e.target.value as ImportAction)}>
                  {ACTIONS.map(([a, label]) => (
                    <option key={a} value={a}>
                      {t(label)}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            {check.duplicates.map((d) => (
              <DuplicateReview
                key={d.row}
                t={t}
                row={d}
                action={perRow[d.row] ?? forAll}
                onAction={(a) => setPerRow({ ...perRow, [d.row]: a })}
              />
            ))}
          </section>
        ) : null}
        {progressBar}
      </>
    );
    actions = (
      <>
        <button type="button" className="btn" disabled={busy} onClick={() => setStep('columns')}>
          {t('Back')}
        </button>
        {check.refused.length > 0 ? (
          <AsyncButton className="btn" disabled={busy} onRun={runCheck}>
            {t('Check again')}
          </AsyncButton>
        ) : null}
        <AsyncButton className="btn primary" disabled={busy} onRun={runImport}>
          {t('Import')}
        </AsyncButton>
      </>
    );
  } else if (step === 'summary' && summary) {
    body = <ImportSummaryView t={t} summary={summary} onFail={onFail} onUndone={onUndone} />;
    actions = (
      <button type="button" className="btn primary" onClick={onClose}>
        {t('Close')}
      </button>
    );
  }

  return (
    <Modal
      title={t(step === 'summary' ? 'Import summary' : 'Import from a spreadsheet')}
      label={t('Import from a spreadsheet')}
      className="import-dialog wide"
      onClose={() => {
        if (!busy) onClose();
      }}
      actions={actions}
    >
      {body}
    </Modal>
  );
}

/** Name, phone, birth date and city, each in its own direction so that a phone is never reordered. */
function CardLine({ card: c }: { card: Candidate }) {
  const parts = [`${c.firstName} ${c.lastName}`.trim(), c.phone, c.birthDate, c.city].filter(Boolean);
  return (
    <div className="card-line">
      {parts.map((p, i) => (
        <span key={i}>
          {i > 0 ? ' · ' : ''}
          <bdi>{p}</bdi>
        </span>
      ))}
    </div>
  );
}

interface ReviewProps {
  t: Translate;
  row: DuplicateRow;
  action: ImportAction;
  onAction: (a: ImportAction) => void;
}

/** One row of the file beside the cards it may repeat, with why, and what to do with it. */
function DuplicateReview({ t, row, action, onAction }: ReviewProps) {
  return (
    <div className="import-dup" data-row={row.row}>
      <div className="import-dup-row">
        <div className="caption">
          {t('Row in the file')} {row.row}
        </div>
        <CardLine card={row.card} />
        {row.earlierRows.length > 0 ? (
          <div className="muted">{fill(t('import.earlier_rows'), { rows: row.earlierRows.join(', ') })}</div>
        ) : null}
      </div>
      <div className="import-dup-existing">
        {row.duplicates.map((d) => (
          <div key={d.candidate.id}>
            <div className="caption">{t('Existing card')}</div>
            <CardLine card={d.candidate} />
            <div className="reasons">{d.reasons.map((r) => t(REASONS[r] ?? r)).join(', ')}</div>
          </div>
        ))}
      </div>
      <select
        aria-label={`${t('Row in the file')} ${row.row}`}
        name={`decision-${row.row}`}
        value={action}
        onChange={(e) => onAction(e.target.value as ImportAction)}
      >
        {ACTIONS.map(([a, label]) => (
          <option key={a} value={a}>
            {t(label)}
          </option>
        ))}
      </select>
    </div>
  );
}

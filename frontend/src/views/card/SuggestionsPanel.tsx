import { useMemo, useState } from 'react';
import { RefreshCw } from 'lucide-react';
import type { Candidate, SuggestOptions, Suggestion } from '../../backend';
import type { Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { SortableHeader } from '../../components/SortableHeader';
import { sortRows, type SortState } from '../../components/sortRows';
import { effectiveAge, fullName, pairStatusClass, pairStatusLabelKey } from '../../components/status';
import { canManageMeetings, canUnreject, suggestionExtractors } from './suggestions';

export interface SuggestionsPanelProps {
  t: Translate;
  card: Candidate;
  suggestions: Suggestion[];
  options: SuggestOptions;
  selectedId: number;
  /** Applies new options; with `reload` the list is fetched again with them. */
  onOptionsChange: (o: SuggestOptions, reload: boolean) => Promise<void> | void;
  onReload: () => Promise<void> | void;
  onSelect: (id: number) => void;
  onCompare: (partnerId: number) => Promise<void> | void;
  onManageMeetings: (partnerId: number) => Promise<void> | void;
  onReject: (partnerId: number) => void;
  onUnreject: (partnerId: number) => Promise<void> | void;
}

function deltaFromInput(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

export function SuggestionsPanel(p: SuggestionsPanelProps) {
  const { t, card, suggestions, options, selectedId } = p;
  const [sort, setSort] = useState<SortState>({ column: 'score', dir: 'desc' });
  const extractors = useMemo(() => suggestionExtractors(t), [t]);
  const sorted = useMemo(() => sortRows(suggestions, sort.column, sort.dir, extractors), [suggestions, sort, extractors]);
  const selected = suggestions.find((s) => s.candidate.id === selectedId);
  const meetingsOk = canManageMeetings(card, selected);
  const header = (column: string, label: string) => <SortableHeader column={column} label={t(label)} sort={sort} onSort={setSort} />;
  // The age window as typed; it reaches the options only on "Apply".
  const [younger, setYounger] = useState(String(options.customAgeMinDelta ?? ''));
  const [older, setOlder] = useState(String(options.customAgeMaxDelta ?? ''));
  const apply = () =>
    p.onOptionsChange({ ...options, customAgeMinDelta: deltaFromInput(younger), customAgeMaxDelta: deltaFromInput(older) }, true);

  return (
    <section className="panel suggestions">
      <div className="panel-title">
        <h2>{t('Suggestions')}</h2>
        <AsyncButton className="btn small" icon={<RefreshCw size={14} />} onRun={p.onReload}>
          {t('Refresh suggestions')}
        </AsyncButton>
      </div>
      <div className="options-bar">
        <label className="check">
          <input
            type="checkbox"
            name="ignoreHardLimits"
            checked={options.ignoreHardLimits}
            onChange={(e) => p.onOptionsChange({ ...options, ignoreHardLimits: e.target.checked }, true)}
          />
          <span>{t('Ignore hard age/height limits')}</span>
        </label>
        <span className="legend">
          <span className="st-rejected">● {t('Rejected')}</span>
          <span className="st-meetings">● {t('In meetings')}</span>
          <span className="st-engaged">● {t('Wedding set')}</span>
        </span>
        <label className="field narrow">
          <span>{t('Younger up to')}</span>
          <input
            type="number"
            name="customAgeMinDelta"
            value={younger}
            onChange={(e) => setYounger(e.target.value)}
          />
        </label>
        <label className="field narrow">
          <span>{t('Older up to')}</span>
          <input
            type="number"
            name="customAgeMaxDelta"
            value={older}
            onChange={(e) => setOlder(e.target.value)}
          />
        </label>
        <AsyncButton className="btn" onRun={apply}>
          {t('Apply')}
        </AsyncButton>
      </div>
      {suggestions.length === 0 ? (
        <div className="muted">{t('No suggestions')}</div>
      ) : (
        <>
          <div className="results-line">
            <span className="count">
              {suggestions.length} {t('Suggestions')}
            </span>
          </div>
          <div className="table-scroll short">
            <table className="data-table suggestions-table">
              <thead>
                <tr>
                  <th className="c-radio">#</th>
                  {header('name', 'Name')}
                  {header('age', 'Age')}
                  {header('city', 'City')}
                  {header('edah', 'Edah')}
                  {header('kehillah', 'Kehillah')}
                  {header('score', 'Compatibility')}
                  {header('history', 'History')}
                </tr>
              </thead>
              <tbody>
                {sorted.map((s) => {
                  const id = s.candidate.id;
                  const cls = pairStatusClass(s.priorPairStatus);
                  return (
                    <tr key={id} className={id === selectedId ? 'row selected' : 'row'} onClick={() => p.onSelect(id)}>
                      <td>
                        <input type="radio" name="partner" checked={id === selectedId} onChange={() => p.onSelect(id)} />
                      </td>
                      <td className={`has-ell ${cls}`} title={fullName(s.candidate)}>
                        <span className="ell">{fullName(s.candidate)}</span>
                      </td>
                      <td>{effectiveAge(s.candidate) || '—'}</td>
                      <td>{s.candidate.city || '—'}</td>
                      <td>{s.candidate.community || '—'}</td>
                      <td>{s.candidate.kehillah || '—'}</td>
                      <td>{s.score}%</td>
                      <td className={cls}>{s.priorPairStatus ? t(pairStatusLabelKey(s.priorPairStatus)) : '—'}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </>
      )}
      <div className="actions under">
        <AsyncButton className="btn" disabled={!selected} onRun={() => p.onCompare(selectedId)}>
          {t('Show match')}
        </AsyncButton>
        <AsyncButton
          className="btn primary"
          disabled={!meetingsOk}
          title={selected && !meetingsOk ? t('Cannot start meetings while busy') : undefined}
          onRun={() => p.onManageMeetings(selectedId)}
        >
          {t('Manage meetings')}
        </AsyncButton>
        <button type="button" className="btn danger" disabled={!selected} onClick={() => p.onReject(selectedId)}>
          {t('Reject match')}
        </button>
        <AsyncButton className="btn" disabled={!canUnreject(selected)} onRun={() => p.onUnreject(selectedId)}>
          {t('Unreject match')}
        </AsyncButton>
      </div>
      {selected && selected.priorPairStatus === 'rejected' && (selected.rejectReason || selected.rejectNotes) ? (
        <div className="rejection-box">
          <strong>{t('Rejection details')}</strong>
          <div>
            {t('Rejection reason')}: {selected.rejectReason ?? ''}
          </div>
          {selected.rejectNotes ? <div className="pre">{selected.rejectNotes}</div> : null}
        </div>
      ) : null}
    </section>
  );
}

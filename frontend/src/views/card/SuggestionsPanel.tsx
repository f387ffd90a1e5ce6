import { useMemo, useState } from 'react';
import { RefreshCw } from 'lucide-react';
import type { Candidate, SuggestOptions, Suggestion } from '../../backend';
import { countText, type Translate } from '../../i18n';
import { rowKeys } from '../../components/rowKeys';
import { SortableHeader } from '../../components/SortableHeader';
import { sortRows, type SortState } from '../../components/sortRows';
import { effectiveAge, fullName, pairStatusClass, pairStatusLabelKey } from '../../components/status';
import { canManageMeetings, canUnreject, suggestionExtractors } from './suggestions';
import { k } from '../../i18n';

export interface SuggestionsPanelProps {
  t: Translate;
  card: Candidate;
  suggestions: Suggestion[];
  options: SuggestOptions;
  selectedId: number;
  onOptionsChange: (o: SuggestOptions, reload: boolean) => void;
  onReload: () => void;
  onSelect: (id: number) => void;
  onCompare: (partnerId: number) => void;
  onManageMeetings: (partnerId: number) => void;
  onReject: (partnerId: number) => void;
  onUnreject: (partnerId: number) => void;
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

  return (
    <section className="panel suggestions">
      <div className="panel-title">
        <h2>{t('Suggestions')}</h2>
        <button type="button" className="btn small" onClick={p.onReload}>
          <RefreshCw size={14} /> {t('Refresh suggestions')}
        </button>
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
            value={options.customAgeMinDelta ?? ''}
            onChange={(e) => p.onOptionsChange({ ...options, customAgeMinDelta: deltaFromInput(e.target.value) }, false)}
          />
        </label>
        <label className="field narrow">
          <span>{t('Older up to')}</span>
          <input
            type="number"
            name="customAgeMaxDelta"
            value={options.customAgeMaxDelta ?? ''}
            onChange={(e) => p.onOptionsChange({ ...options, customAgeMaxDelta: deltaFromInput(e.target.value) }, false)}
          />
        </label>
        <button type="button" className="btn" onClick={p.onReload}>
          {t('Apply')}
        </button>
      </div>
      {suggestions.length === 0 ? (
        <div className="muted">{t('No suggestions')}</div>
      ) : (
        <>
          <div className="results-line">
            <span className="count">{countText(t, 'suggestions', suggestions.length)}</span>
          </div>
          <div className="table-scroll short">
            <table className="data-table suggestions-table">
              <thead>
                <tr>
                  <th className="c-radio">#</th>
                  {header('name', k('Name'))}
                  {header('age', k('Age'))}
                  {header('city', k('City'))}
                  {header('edah', k('Edah'))}
                  {header('kehillah', k('Kehillah'))}
                  {header('score', k('Compatibility'))}
                  {header('history', k('History'))}
                </tr>
              </thead>
              <tbody>
                {sorted.map((s) => {
                  const id = s.candidate.id;
                  const cls = pairStatusClass(s.priorPairStatus);
                  return (
                    <tr
                      key={id}
                      className={id === selectedId ? 'row selected' : 'row'}
                      tabIndex={0}
                      aria-selected={id === selectedId}
                      onClick={() => p.onSelect(id)}
                      onKeyDown={rowKeys(() => p.onSelect(id))}
                    >
                      <td>
                        {/* The row is the keyboard's stop; the radio shows the choice to the eye and the mouse. */}
                        <input
                          type="radio"
                          name="partner"
                          tabIndex={-1}
                          aria-label={fullName(s.candidate)}
                          checked={id === selectedId}
                          onChange={() => p.onSelect(id)}
                        />
                      </td>
                      <td className={cls}>
                        <bdi>{fullName(s.candidate)}</bdi>
                      </td>
                      <td>{effectiveAge(s.candidate) || '—'}</td>
                      <td>
                        <bdi>{s.candidate.city || '—'}</bdi>
                      </td>
                      <td>
                        <bdi>{s.candidate.community || '—'}</bdi>
                      </td>
                      <td>
                        <bdi>{s.candidate.kehillah || '—'}</bdi>
                      </td>
                      <td className="score-cell">
                        <bdi>{s.score}%</bdi>
                      </td>
                      <td className={cls}>
                        <bdi>{s.priorPairStatus ? t(pairStatusLabelKey(s.priorPairStatus)) : '—'}</bdi>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </>
      )}
      <div className="actions under">
        <button type="button" className="btn" disabled={!selected} onClick={() => p.onCompare(selectedId)}>
          {t('Show match')}
        </button>
        <button
          type="button"
          className="btn primary"
          disabled={!meetingsOk}
          title={selected && !meetingsOk ? t('Cannot start meetings while busy') : undefined}
          onClick={() => p.onManageMeetings(selectedId)}
        >
          {t('Manage meetings')}
        </button>
        <button type="button" className="btn danger" disabled={!selected} onClick={() => p.onReject(selectedId)}>
          {t('Reject match')}
        </button>
        <button type="button" className="btn" disabled={!canUnreject(selected)} onClick={() => p.onUnreject(selectedId)}>
          {t('Unreject match')}
        </button>
      </div>
      {selected && selected.priorPairStatus === 'rejected' && (selected.rejectReason || selected.rejectNotes) ? (
        <div className="rejection-box">
          <strong>{t('Rejection details')}</strong>
          <div>
            {t('Rejection reason')}: <bdi>{selected.rejectReason ?? ''}</bdi>
          </div>
          {selected.rejectNotes ? (
            <div className="pre" dir="auto">
              {selected.rejectNotes}
            </div>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}

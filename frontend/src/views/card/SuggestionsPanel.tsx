import { Fragment, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { RefreshCw } from 'lucide-react';
import { App, type Candidate, type ScoreExplanation, type SuggestOptions, type Suggestion } from '../../backend';
import { countText, type Translate } from '../../i18n';
import { rowKeys, useRovingRows } from '../../components/rowKeys';
import { ScoreBreakdown } from '../../components/ScoreBreakdown';
import { AsyncButton } from '../../components/AsyncButton';
import { SortableHeader } from '../../components/SortableHeader';
import { sortRows, type SortState } from '../../components/sortRows';
import { effectiveAge, fullName, pairStatusClass, pairStatusLabelKey } from '../../components/status';
import { canManageMeetings, canUnreject, suggestionExtractors, rejectionReasonLabel } from './suggestions';
import { k } from '../../i18n';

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
  const breakdown = useBreakdowns(card.id, suggestions);
  const tableRef = useRef<HTMLTableElement>(null);
  useRovingRows(tableRef);
  const header = (column: string, label: string, short?: string) => (
    <SortableHeader column={column} label={t(label)} short={short ? t(short) : undefined} sort={sort} onSort={setSort} />
  );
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
            <span className="count">{countText(t, 'suggestions', suggestions.length)}</span>
            {/* Beside the count rather than among the options, so that the options keep to one line. */}
            <span className="legend">
              <span className="st-rejected">● {t('Rejected')}</span>
              <span className="st-meetings">● {t('In meetings')}</span>
              <span className="st-engaged">● {t('Wedding set')}</span>
            </span>
          </div>
          <div className="table-scroll short">
            <table ref={tableRef} className="data-table suggestions-table">
              <thead>
                <tr>
                  <th className="c-radio">#</th>
                  {header('name', k('Name'))}
                  {header('age', k('Age'))}
                  {header('city', k('City'))}
                  {header('edah', k('Edah'))}
                  {header('kehillah', k('Kehillah'), k('Kehillah short'))}
                  {header('score', k('Compatibility'), k('Compatibility short'))}
                  {header('history', k('History'))}
                </tr>
              </thead>
              <tbody>
                {sorted.map((s) => {
                  const id = s.candidate.id;
                  const cls = pairStatusClass(s.priorPairStatus);
                  return (
                    <Fragment key={id}>
                    <tr
                      className={id === selectedId ? 'row selected' : 'row'}
                      data-id={id}
                      tabIndex={-1}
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
                      <td className={`has-ell ${cls}`} title={fullName(s.candidate)}>
                        <div className="ell" dir="auto">{fullName(s.candidate)}</div>
                      </td>
                      <td>{effectiveAge(s.candidate) || '—'}</td>
                      <td>
                        <div className="cell-text" dir="auto">{s.candidate.city || '—'}</div>
                      </td>
                      <td>
                        <div className="cell-text" dir="auto">{s.candidate.community || '—'}</div>
                      </td>
                      <td>
                        <div className="cell-text" dir="auto">{s.candidate.kehillah || '—'}</div>
                      </td>
                      <td className="score-cell">
                        <button
                          type="button"
                          className="score-btn"
                          aria-expanded={breakdown.expanded === id}
                          aria-describedby={breakdown.peek?.id === id ? 'score-peek' : undefined}
                          onMouseEnter={(e) => breakdown.show(id, e.currentTarget)}
                          onMouseLeave={() => breakdown.hide(id)}
                          onFocus={(e) => breakdown.show(id, e.currentTarget)}
                          onBlur={() => breakdown.hide(id)}
                          onClick={() => breakdown.toggle(id)}
                        >
                          <bdi>{s.score}%</bdi>
                        </button>
                      </td>
                      <td className={cls}>
                        <bdi>{s.priorPairStatus ? t(pairStatusLabelKey(s.priorPairStatus)) : '—'}</bdi>
                      </td>
                    </tr>
                    {breakdown.expanded === id && breakdown.loaded[id] ? (
                      <tr className="breakdown-row">
                        <td colSpan={8}>
                          <ScoreBreakdown t={t} explanation={breakdown.loaded[id]} nameA={fullName(card)} nameB={fullName(s.candidate)} shownScore={s.score} />
                        </td>
                      </tr>
                    ) : null}
                    </Fragment>
                  );
                })}
              </tbody>
            </table>
          </div>
          {breakdown.peek && breakdown.peek.id !== breakdown.expanded && breakdown.loaded[breakdown.peek.id] ? (
            <ScorePeek anchor={breakdown.peek}>
              <ScoreBreakdown
                id="score-peek"
                t={t}
                explanation={breakdown.loaded[breakdown.peek.id]}
                nameA={fullName(card)}
                nameB={fullName(suggestions.find((x) => x.candidate.id === breakdown.peek?.id)?.candidate ?? card)}
                shownScore={suggestions.find((x) => x.candidate.id === breakdown.peek?.id)?.score}
              />
            </ScorePeek>
          ) : null}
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
            {t('Rejection reason')}: <bdi>{rejectionReasonLabel(selected.rejectReason ?? '', t)}</bdi>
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

interface PeekAnchor {
  id: number;
  /** The score's box in the viewport. */
  top: number;
  bottom: number;
  left: number;
}

/**
 * The hover card beside a score: under it, or above it when the window has no room below, and
 * always inside the window.
 */
function ScorePeek({ anchor, children }: { anchor: PeekAnchor; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(anchor.bottom + 4);
  useLayoutEffect(() => {
    const height = box.current?.offsetHeight ?? 0;
    const below = anchor.bottom + 4;
    const fitsBelow = below + height <= window.innerHeight - 4;
    setTop(fitsBelow ? below : Math.max(4, anchor.top - height - 4));
  }, [anchor]);
  return (
    <div ref={box} role="tooltip" className="score-popover" style={{ top, left: anchor.left }}>
      {children}
    </div>
  );
}

/**
 * Score breakdowns of the listed partners, asked for on first hover, focus or expansion and kept
 * until the list changes. The hover card is placed in the viewport (fixed) so that the table's
 * scrolling box does not clip it.
 */
function useBreakdowns(cardId: number, suggestions: Suggestion[]) {
  const [loaded, setLoaded] = useState<Record<number, ScoreExplanation>>({});
  const [peek, setPeek] = useState<PeekAnchor | null>(null);
  const [expanded, setExpanded] = useState<number | null>(null);
  useEffect(() => {
    setLoaded({});
    setPeek(null);
    setExpanded(null);
  }, [cardId, suggestions]);
  // The card is placed for where the score was; once anything scrolls it would point elsewhere.
  useEffect(() => {
    if (!peek) return;
    const hide = () => setPeek(null);
    window.addEventListener('scroll', hide, true);
    window.addEventListener('resize', hide);
    return () => {
      window.removeEventListener('scroll', hide, true);
      window.removeEventListener('resize', hide);
    };
  }, [peek]);
  const load = (id: number) => {
    if (loaded[id]) return;
    App.ExplainScore(cardId, id)
      .then((e) => setLoaded((m) => ({ ...m, [id]: e })))
      .catch(() => {
        /* the number stays on screen; a breakdown that cannot be read is simply not shown */
      });
  };
  return {
    loaded,
    peek,
    expanded,
    show(id: number, el: HTMLElement) {
      load(id);
      const r = el.getBoundingClientRect();
      const width = 280;
      setPeek({ id, top: r.top, bottom: r.bottom, left: Math.max(4, Math.min(r.left + r.width / 2 - width / 2, window.innerWidth - width - 4)) });
    },
    hide(id: number) {
      setPeek((p) => (p?.id === id ? null : p));
    },
    toggle(id: number) {
      load(id);
      setExpanded((x) => (x === id ? null : id));
    },
  };
}

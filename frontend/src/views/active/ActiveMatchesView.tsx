import { useMemo, useRef, useState } from 'react';
import type { Pair } from '../../backend';
import { countText, type Translate } from '../../i18n';
import { rowKeys, useRovingRows } from '../../components/rowKeys';
import { SortableHeader } from '../../components/SortableHeader';
import { sortRows, type SortState } from '../../components/sortRows';
import { pairStatusClass, pairStatusLabelKey } from '../../components/status';
import { ACTIVE_DEFAULT_SORT, activeExtractors, nameOf } from './active';
import { k } from '../../i18n';

interface Props {
  t: Translate;
  pairs: Pair[];
  names: Record<number, string>;
  onOpen: (pairId: number) => void;
}

/** Every pair in progress, newest change first until a column is chosen. */
export function ActiveMatchesView({ t, pairs, names, onOpen }: Props) {
  const [sort, setSort] = useState<SortState>(ACTIVE_DEFAULT_SORT);
  const extractors = useMemo(() => activeExtractors(t, names), [t, names]);
  const tableRef = useRef<HTMLTableElement>(null);
  useRovingRows(tableRef);
  const sorted = useMemo(() => sortRows(pairs, sort.column, sort.dir, extractors), [pairs, sort, extractors]);
  const header = (column: string, label: string, short?: string) => (
    <SortableHeader column={column} label={t(label)} short={short ? t(short) : undefined} sort={sort} onSort={setSort} />
  );

  return (
    <div className="view">
      <section className="panel active-matches">
        <h1>{t('Active matches')}</h1>
        {pairs.length === 0 ? (
          <div className="muted">{t('No active matches')}</div>
        ) : (
          <>
            <div className="results-line">
              <span className="count">
                {countText(t, 'active', pairs.length)}
              </span>
              <span className="legend">
                <span className="st-meetings">● {t('In meetings')}</span>
                <span className="st-engaged">● {t('Wedding set')}</span>
              </span>
            </div>
            <table ref={tableRef} className="data-table active-table">
              <thead>
                <tr>
                  {header('a', k('Candidate A'))}
                  {header('b', k('Candidate B'))}
                  {header('score', k('Compatibility'), k('Compatibility short'))}
                  {header('status', k('Status'))}
                  <th className="c-actions" />
                </tr>
              </thead>
              <tbody>
                {sorted.map((p) => {
                  const cls = pairStatusClass(p.status);
                  return (
                    <tr key={p.id} className="row" data-id={p.id} tabIndex={-1} onClick={() => onOpen(p.id)} onKeyDown={rowKeys(() => onOpen(p.id))}>
                      <td className={cls}>
                        <bdi>{nameOf(names, p.candidateAId)}</bdi>
                      </td>
                      <td className={cls}>
                        <bdi>{nameOf(names, p.candidateBId)}</bdi>
                      </td>
                      <td>{p.score}%</td>
                      <td>
                        <span className={`badge ${cls}`}>{t(pairStatusLabelKey(p.status))}</span>
                      </td>
                      <td className="c-actions">
                        <button
                          type="button"
                          className="btn small"
                          tabIndex={-1}
                          onClick={(e) => {
                            e.stopPropagation();
                            onOpen(p.id);
                          }}
                        >
                          {t('Open')}
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </>
        )}
      </section>
    </div>
  );
}

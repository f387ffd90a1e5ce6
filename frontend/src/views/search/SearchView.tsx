import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Search, Trash2 } from 'lucide-react';
import type { Candidate, FieldOptions } from '../../backend';
import { countText, type Translate } from '../../i18n';
import { rowKeys, useRovingRows } from '../../components/rowKeys';
import { OptionLists } from '../../components/OptionLists';
import { SortableHeader } from '../../components/SortableHeader';
import type { SortState } from '../../components/sortRows';
import { effectiveAge, fullName, genderLabelKey, isFromWeb, statusClass, statusLabelKey } from '../../components/status';
import { EmptyCardFile } from './EmptyCardFile';
import { toSearchFilter, type SearchForm } from './filter';
import { SpreadsheetButtons } from '../spreadsheet/SpreadsheetButtons';
import { valueOrder, type SearchPager } from './pager';
import type { SearchSort } from './useSearch';
import { k } from '../../i18n';

interface Props {
  t: Translate;
  filter: SearchForm;
  onFilterChange: (f: SearchForm) => void;
  pager: SearchPager;
  /** Changes whenever rows arrive, so that the table draws them. */
  version: number;
  sort: SearchSort;
  onSort: (s: SearchSort) => void;
  fieldOptions: FieldOptions;
  onSearch: () => void;
  onOpen: (id: number) => void;
  onDelete: (id: number) => void;
  /** The card file holds nothing at all (not only nothing that matches). */
  emptyFile?: boolean;
  onNewCard?: () => void;
  onFail: (err: unknown) => void;
}

// Rows have a fixed height so that only the visible slice of a long result is put in the page.
const ROW_HEIGHT = 56;
const OVERSCAN = 8;

const GENDERS = ['male', 'female'];
const STATUSES = ['active', 'in_meetings', 'engaged', 'frozen', 'married'];

export function SearchView(props: Props) {
  const { t, filter, onFilterChange, pager, version, fieldOptions, onSearch, onOpen, onDelete, emptyFile, onNewCard, onFail } = props;
  // The backend sorts the whole list; gender and status sort by the labels shown for them.
  const onSort = (s: SortState) => {
    const words = s.column === 'gender' ? GENDERS : s.column === 'status' ? STATUSES : null;
    const label = (w: string) => t(s.column === 'gender' ? genderLabelKey(w) : statusLabelKey(w));
    props.onSort({ ...s, valueOrder: words ? valueOrder(words, label) : undefined });
  };
  const sort: SortState = { column: props.sort.column, dir: props.sort.dir };
  const set = <K extends keyof SearchForm>(key: K, value: SearchForm[K]) => onFilterChange({ ...filter, [key]: value });
  const onQueryKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') onSearch();
  };

  return (
    <div className="view search-view">
      <h1 className="visually-hidden">{t('Search cards')}</h1>
      <OptionLists prefix="search" options={fieldOptions} />
      <section className="panel filters">
        <div className="filter-line">
          <label className="field grow">
            <span>{t('Search')}</span>
            <input
              type="search"
              name="query"
              value={filter.query}
              placeholder={t('Search placeholder')}
              onChange={(e) => set('query', e.target.value)}
              onKeyDown={onQueryKey}
            />
          </label>
          <button type="button" className="btn primary" onClick={onSearch}>
            <Search size={16} /> {t('Search')}
          </button>
        </div>
        <div className="caption">{t('Filters')}</div>
        <div className="filter-line wrap">
          <label className="field">
            <span>{t('Gender')}</span>
            <select name="gender" value={filter.gender} onChange={(e) => set('gender', e.target.value)}>
              <option value="">{t('All')}</option>
              <option value="male">{t('Male')}</option>
              <option value="female">{t('Female')}</option>
            </select>
          </label>
          <label className="field narrow">
            <span>{`${t('Age')} ${t('From')}`}</span>
            <input type="number" name="ageMin" min={0} value={filter.ageMin} onChange={(e) => set('ageMin', e.target.value)} />
          </label>
          <label className="field narrow">
            <span>{t('To')}</span>
            <input type="number" name="ageMax" min={0} value={filter.ageMax} onChange={(e) => set('ageMax', e.target.value)} />
          </label>
          <label className="field">
            <span>{t('Edah')}</span>
            <input
              name="community"
              value={filter.community}
              list="search-edah"
              placeholder={t('Edah placeholder')}
              onChange={(e) => set('community', e.target.value)}
            />
          </label>
          <label className="field">
            <span>{t('Kehillah')}</span>
            <input
              name="kehillah"
              value={filter.kehillah}
              list="search-kehillah"
              placeholder={t('Kehillah placeholder')}
              onChange={(e) => set('kehillah', e.target.value)}
            />
          </label>
          <label className="field">
            <span>{t('City')}</span>
            <input name="city" value={filter.city} list="search-city" onChange={(e) => set('city', e.target.value)} />
          </label>
          <label className="field">
            <span>{t('Status')}</span>
            <select
              name="status"
              value={filter.status}
              disabled={filter.frozenOnly}
              onChange={(e) => set('status', e.target.value)}
            >
              <option value="">{t('All')}</option>
              <option value="active">{t('Active')}</option>
              <option value="in_meetings">{t('In meetings')}</option>
              <option value="engaged">{t('Engaged')}</option>
              <option value="frozen">{t('Frozen')}</option>
              <option value="married">{t('Married')}</option>
            </select>
          </label>
          <label className="check">
            <input
              type="checkbox"
              name="frozenOnly"
              checked={filter.frozenOnly}
              onChange={(e) => set('frozenOnly', e.target.checked)}
            />
            <span>{t('Frozen only')}</span>
          </label>
        </div>
      </section>
      <SpreadsheetButtons
        t={t}
        list={{ ...toSearchFilter(filter), sort: sort.column, dir: sort.dir, language: t.lang ?? 'he' }}
        onChanged={onSearch}
        onFail={onFail}
      />
      <section className="panel results">
        {pager.total === 0 && emptyFile && onNewCard ? (
          <EmptyCardFile t={t} onNewCard={onNewCard} />
        ) : pager.total === 0 ? (
          <div className="empty">{t('No results')}</div>
        ) : (
          <>
            <div className="results-line">
              <span className="count">{countText(t, 'results', pager.total)}</span>
              <span className="legend">
                <span className="st-meetings">● {t('In meetings')}</span>
                <span className="st-engaged">● {t('Engaged')}</span>
                <span className="st-frozen">● {t('Frozen')}</span>
              </span>
            </div>
            <ResultTable
              t={t}
              pager={pager}
              version={version}
              sort={sort}
              onSort={onSort}
              onOpen={onOpen}
              onDelete={onDelete}
            />
          </>
        )}
      </section>
    </div>
  );
}

interface TableProps {
  t: Translate;
  pager: SearchPager;
  version: number;
  sort: SortState;
  onSort: (s: SortState) => void;
  onOpen: (id: number) => void;
  onDelete: (id: number) => void;
}

function ResultTable({ t, pager, version, sort, onSort, onOpen, onDelete }: TableProps) {
  const total = pager.total;
  const scroller = useRef<HTMLDivElement>(null);
  const tableRef = useRef<HTMLTableElement>(null);
  useRovingRows(tableRef);
  const [view, setView] = useState({ top: 0, height: 800 });

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const update = () => setView({ top: el.scrollTop, height: el.clientHeight });
    update();
    el.addEventListener('scroll', update, { passive: true });
    const ro = new ResizeObserver(update);
    ro.observe(el);
    return () => {
      el.removeEventListener('scroll', update);
      ro.disconnect();
    };
  }, []);

  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(total, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  // Rows come a page at a time, as they are scrolled to; a row on its way holds its place.
  useEffect(() => pager.ensure(first, last), [pager, version, first, last]);
  const visible: { index: number; row: Candidate | undefined }[] = [];
  for (let i = first; i < last; i++) visible.push({ index: i, row: pager.row(i) });
  const header = (column: string, label: string, short?: string) => (
    <SortableHeader column={column} label={t(label)} short={short ? t(short) : undefined} sort={sort} onSort={(s) => onSort(s)} />
  );

  return (
    <div className="table-scroll" ref={scroller}>
      <table ref={tableRef} className="data-table search-table">
        <colgroup>
          <col className="c-name" />
          <col className="c-gender" />
          <col className="c-age" />
          <col />
          <col />
          <col />
          <col className="c-phone" />
          <col className="c-status" />
          <col className="c-actions" />
        </colgroup>
        <thead>
          <tr>
            {header('name', k('Name'))}
            {header('gender', k('Gender'))}
            {header('age', k('Age'))}
            {header('city', k('City'))}
            {header('edah', k('Edah'))}
            {header('kehillah', k('Kehillah'), k('Kehillah short'))}
            {header('phone', k('Phone'))}
            {header('status', k('Status'))}
            <th>{t('Actions')}</th>
          </tr>
        </thead>
        <tbody>
          {first > 0 ? <tr className="spacer" style={{ height: first * ROW_HEIGHT }} aria-hidden="true" /> : null}
          {visible.map(({ index, row }) =>
            row ? (
              <ResultRow key={row.id} c={row} t={t} onOpen={onOpen} onDelete={onDelete} />
            ) : (
              <tr key={`loading-${index}`} className="row-loading" style={{ height: ROW_HEIGHT }} aria-hidden="true" />
            ),
          )}
          {last < total ? (
            <tr className="spacer" style={{ height: (total - last) * ROW_HEIGHT }} aria-hidden="true" />
          ) : null}
        </tbody>
      </table>
    </div>
  );
}

interface RowProps {
  c: Candidate;
  t: Translate;
  onOpen: (id: number) => void;
  onDelete: (id: number) => void;
}

const ResultRow = memo(function ResultRow({ c, t, onOpen, onDelete }: RowProps) {
  const cls = statusClass(c.status);
  const age = effectiveAge(c);
  return (
    <tr
      className="row"
      style={{ height: ROW_HEIGHT }}
      data-id={c.id}
      tabIndex={-1}
      onClick={() => onOpen(c.id)}
      onKeyDown={rowKeys(() => onOpen(c.id))}
    >
      <td className="name-cell has-ell">
        <div className={`name ell ${cls}`} dir="auto" title={fullName(c)}>
          <bdi>{fullName(c)}</bdi>
        </div>
        {c.matchPartnerName ? (
          <div className={`sub ell ${cls}`} dir="auto">
            ↔ <bdi>{c.matchPartnerName}</bdi>
          </div>
        ) : null}
        {isFromWeb(c) ? <div className="sub web">{t('From website')}</div> : null}
      </td>
      <td>
        <bdi>{t(genderLabelKey(c.gender))}</bdi>
      </td>
      <td>{age ? age : '—'}</td>
      {/* Each text is cut at its own end: a Hebrew name in the English table, a phone number in
          the Hebrew one, keeps its beginning. */}
      <td>
        <div className="cell-text" dir="auto">{c.city || '—'}</div>
      </td>
      <td>
        <div className="cell-text" dir="auto">{c.community || '—'}</div>
      </td>
      <td>
        <div className="cell-text" dir="auto">{c.kehillah || '—'}</div>
      </td>
      <td>
        <div className="cell-text phone" dir="ltr">
          {c.phone || '—'}
        </div>
      </td>
      <td>
        <bdi className={`badge ${cls}`}>{t(statusLabelKey(c.status))}</bdi>
      </td>
      <td>
        <button
          type="button"
          className="btn danger small"
          title={t('Delete card')}
          onClick={(e) => {
            e.stopPropagation();
            onDelete(c.id);
          }}
        >
          <Trash2 size={14} /> {t('Delete')}
        </button>
      </td>
    </tr>
  );
});

import type { ThHTMLAttributes } from 'react';
import { nextSort, type SortState } from './sortRows';

interface Props extends Omit<ThHTMLAttributes<HTMLTableCellElement>, 'onChange'> {
  column: string;
  label: string;
  sort: SortState;
  onSort: (next: SortState) => void;
  /** A shorter label for narrow windows, where the whole one would be clipped. */
  short?: string;
}

export function SortableHeader({ column, label, sort, onSort, short, ...rest }: Props) {
  const active = sort.column === column;
  const marker = active ? (sort.dir === 'asc' ? '▲' : '▼') : '⇅';
  return (
    <th {...rest} aria-sort={active ? (sort.dir === 'asc' ? 'ascending' : 'descending') : undefined}>
      <button type="button" className="sort-btn" title={short ? label : undefined} onClick={() => onSort(nextSort(sort, column))}>
        {short ? (
          <>
            <span className="label-full">{label}</span>
            <span className="label-short">{short}</span>
          </>
        ) : (
          <span>{label}</span>
        )}
        <span className={active ? 'sort-marker active' : 'sort-marker'}>{marker}</span>
      </button>
    </th>
  );
}

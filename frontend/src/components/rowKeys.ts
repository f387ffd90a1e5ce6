import { useLayoutEffect, type KeyboardEvent, type RefObject } from 'react';

const ROW = 'tr.row';
// The row's own radio only shows its choice; the row itself is what selects.
const CONTROL = 'button, a[href], input:not([type=radio]), select, textarea';

function rowsOf(table: Element): HTMLElement[] {
  return Array.from(table.querySelectorAll<HTMLElement>(ROW));
}

function controlsOf(row: Element): HTMLElement[] {
  return Array.from(row.querySelectorAll<HTMLElement>(CONTROL)).filter((c) => !(c as HTMLButtonElement).disabled);
}

/** Makes `row` the table's one tab stop and gives it the focus. */
function focusRow(row: HTMLElement) {
  const table = row.closest('table');
  if (table) for (const r of rowsOf(table)) r.tabIndex = r === row ? 0 : -1;
  row.focus();
}

/** +1 for the arrow that points to the line's end in the row's direction, -1 for the other. */
function inlineStep(key: string, el: Element): number {
  const rtl = getComputedStyle(el).direction === 'rtl';
  if (key === 'ArrowRight') return rtl ? -1 : 1;
  if (key === 'ArrowLeft') return rtl ? 1 : -1;
  return 0;
}

/**
 * Keys of a table row that takes the focus: Enter or Space acts on it (opens or selects); the
 * up and down arrows, Home and End move between rows; the left and right arrows go into the
 * row's own buttons (the score, Delete) and along them, and Escape comes back to the row.
 */
export function rowKeys(act: () => void) {
  return (e: KeyboardEvent<HTMLTableRowElement>) => {
    const row = e.currentTarget;
    if (e.target !== row) {
      controlKeys(e, row);
      return;
    }
    const table = row.closest('table');
    const rows = table ? rowsOf(table) : [row];
    const at = rows.indexOf(row);
    let next: HTMLElement | undefined;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      act();
      return;
    } else if (e.key === 'ArrowDown') next = rows[at + 1];
    else if (e.key === 'ArrowUp') next = rows[at - 1];
    else if (e.key === 'Home') next = rows[0];
    else if (e.key === 'End') next = rows[rows.length - 1];
    else if (inlineStep(e.key, row) !== 0) {
      const controls = controlsOf(row);
      e.preventDefault();
      controls[inlineStep(e.key, row) > 0 ? 0 : controls.length - 1]?.focus();
      return;
    } else return;
    e.preventDefault();
    if (next) focusRow(next);
  };
}

function controlKeys(e: KeyboardEvent<HTMLTableRowElement>, row: HTMLElement) {
  const target = e.target as HTMLElement;
  if (e.key === 'Escape') {
    e.preventDefault();
    focusRow(row);
    return;
  }
  const step = inlineStep(e.key, row);
  if (step === 0) return;
  const controls = controlsOf(row);
  const at = controls.indexOf(target);
  if (at < 0) return;
  e.preventDefault();
  const next = controls[at + step];
  if (next) next.focus();
  else focusRow(row);
}

// Tables whose focus moves are followed already; a table that goes takes its listener with it.
const followed = new WeakSet<HTMLElement>();

function followFocus(table: HTMLElement) {
  if (followed.has(table)) return;
  followed.add(table);
  table.addEventListener('focusin', (e) => {
    const row = (e.target as HTMLElement).closest<HTMLElement>(ROW);
    if (!row) return;
    if (row.dataset.id !== undefined) table.dataset.lastRow = row.dataset.id;
    for (const r of rowsOf(table)) r.tabIndex = r === row ? 0 : -1;
  });
}

/**
 * A table is one stop of the Tab key: the chosen row (else the last one focused, else the
 * first) takes the focus, the other rows and the buttons inside rows are reached by the arrows.
 * Applied to what is rendered after every render, so a table that renders only part of its rows,
 * or appears later, keeps one stop too.
 */
export function useRovingRows(table: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const el = table.current;
    if (!el) return;
    followFocus(el);
    const rows = rowsOf(el);
    for (const row of rows) for (const c of controlsOf(row)) c.tabIndex = -1;
    const focused = rows.find((r) => r === document.activeElement || r.contains(document.activeElement));
    const stop =
      focused ??
      rows.find((r) => r.getAttribute('aria-selected') === 'true') ??
      rows.find((r) => r.dataset.id !== undefined && r.dataset.id === el.dataset.lastRow) ??
      rows[0];
    for (const r of rows) r.tabIndex = r === stop ? 0 : -1;
  });
}

import type { KeyboardEvent } from 'react';

/**
 * Keys of a table row that takes the focus: Enter or Space acts on it (opens or selects), the
 * up and down arrows move to the row above or below. Keys meant for a control inside the row
 * are left to it.
 */
export function rowKeys(act: () => void) {
  return (e: KeyboardEvent<HTMLTableRowElement>) => {
    if (e.target !== e.currentTarget) return;
    const row = e.currentTarget;
    let next: Element | null = null;
    if (e.key === 'Enter' || e.key === ' ') act();
    else if (e.key === 'ArrowDown') next = row.nextElementSibling;
    else if (e.key === 'ArrowUp') next = row.previousElementSibling;
    else return;
    e.preventDefault();
    if (next instanceof HTMLElement && next.tabIndex >= 0) next.focus();
  };
}

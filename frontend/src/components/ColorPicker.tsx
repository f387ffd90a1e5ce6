import { useRef, type KeyboardEvent } from 'react';
import type { Translate } from '../i18n';
import { k } from '../i18n';

/** The meeting colours offered; a stored colour outside them stays chosen as "Other colour". */
export const MEETING_COLORS: ReadonlyArray<readonly [string, string]> = [
  ['#3b82f6', k('color.blue')],
  ['#0e7490', k('color.teal')],
  ['#16a34a', k('color.green')],
  ['#ca8a04', k('color.yellow')],
  ['#ea580c', k('color.orange')],
  ['#dc2626', k('color.red')],
  ['#db2777', k('color.pink')],
  ['#7c3aed', k('color.purple')],
  ['#64748b', k('color.grey')],
];

interface Props {
  t: Translate;
  name: string;
  label: string;
  value: string;
  onChange: (color: string) => void;
}

/**
 * Colour swatches drawn by the page: a radio group (one tab stop, the arrows move the choice),
 * so that the desktop window never opens the toolkit's own colour dialog.
 */
export function ColorPicker({ t, name, label, value, onChange }: Props) {
  const group = useRef<HTMLDivElement>(null);
  const known = MEETING_COLORS.some(([c]) => c.toLowerCase() === value.toLowerCase());
  const choices: ReadonlyArray<readonly [string, string]> = known ? MEETING_COLORS : [...MEETING_COLORS, [value, k('color.other')]];
  const at = Math.max(0, choices.findIndex(([c]) => c.toLowerCase() === value.toLowerCase()));

  const keys = (e: KeyboardEvent<HTMLDivElement>) => {
    const rtl = getComputedStyle(e.currentTarget).direction === 'rtl';
    const step: Record<string, number> = {
      ArrowDown: 1,
      ArrowUp: -1,
      ArrowRight: rtl ? -1 : 1,
      ArrowLeft: rtl ? 1 : -1,
    };
    let next = at;
    if (e.key in step) next = (at + step[e.key] + choices.length) % choices.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = choices.length - 1;
    else return;
    e.preventDefault();
    onChange(choices[next][0]);
    const buttons = group.current?.querySelectorAll<HTMLElement>('[role=radio]');
    buttons?.[next]?.focus();
  };

  return (
    <div ref={group} className="color-picker" role="radiogroup" aria-label={label} data-name={name} onKeyDown={keys}>
      {choices.map(([color, nameKey], i) => (
        <button
          key={color}
          type="button"
          role="radio"
          className="swatch"
          aria-checked={i === at}
          aria-label={t(nameKey)}
          title={t(nameKey)}
          tabIndex={i === at ? 0 : -1}
          style={{ backgroundColor: color }}
          onClick={() => onChange(color)}
        />
      ))}
    </div>
  );
}

import { useEffect, useId, useState } from 'react';
import { displayToIso, isoToDisplay, parseClock } from './dates';

interface Props {
  name: string;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  label?: string;
  /** The sentence under the field while what is typed is not a whole, real value. */
  invalidText: string;
  /** Told whenever the field starts or stops holding text that cannot be stored. */
  onValidity?: (name: string, invalid: boolean) => void;
  /** Shows the problem before the field is left (after a refused save). */
  showInvalid?: boolean;
}

interface TypedProps extends Props {
  /** The stored form of what was typed; "" for an empty field, null while it is not whole. */
  parse: (text: string) => string | null;
  format: (value: string) => string;
}

/**
 * A field typed in a fixed form. The browser's own date and time fields follow its locale
 * (month first and a 12-hour clock in an American one), so these are text, and only a whole,
 * real value is passed on. Anything else stays in the field, marked, and the form is told, so
 * that it is neither lost silently nor saved as the old value.
 */
function TypedInput({ name, value, onChange, placeholder, label, parse, format, invalidText, onValidity, showInvalid }: TypedProps) {
  const [text, setText] = useState(() => format(value));
  const [shownFor, setShownFor] = useState(value);
  const [left, setLeft] = useState(false);
  const messageId = useId();
  // A value changed from outside (another card loaded) replaces what is typed.
  if (value !== shownFor) {
    setShownFor(value);
    if (parse(text) !== value) setText(format(value));
  }
  const invalid = parse(text) === null;
  useEffect(() => {
    onValidity?.(name, invalid);
    return () => onValidity?.(name, false);
    // Reported on a change of validity only; the callback's identity does not matter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [name, invalid]);
  const marked = invalid && (left || showInvalid);
  return (
    <span className="typed-input">
      <input
        name={name}
        dir="ltr"
        inputMode="numeric"
        autoComplete="off"
        placeholder={placeholder}
        aria-label={label}
        aria-invalid={marked ? true : undefined}
        aria-describedby={marked ? messageId : undefined}
        value={text}
        onBlur={() => setLeft(true)}
        onChange={(e) => {
          setText(e.target.value);
          const parsed = parse(e.target.value);
          if (parsed !== null && parsed !== value) {
            setShownFor(parsed);
            onChange(parsed);
          }
        }}
      />
      {marked ? (
        <small className="field-error" id={messageId}>
          {invalidText}
        </small>
      ) : null}
    </span>
  );
}

/** A date typed as dd/mm/yyyy; the value is "YYYY-MM-DD" or "". */
export function DateInput(props: Props) {
  return <TypedInput {...props} parse={displayToIso} format={isoToDisplay} />;
}

/** A time of day on the 24-hour clock, "HH:MM" or "". */
export function TimeInput(props: Props) {
  return <TypedInput {...props} parse={parseClock} format={(v) => v} />;
}

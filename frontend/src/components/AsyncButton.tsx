import { useRef, useState, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { LoaderCircle } from 'lucide-react';

type Props = Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'onClick' | 'type'> & {
  /** The action; it reports its own failures, so a rejection here is only the end of the wait. */
  onRun: () => Promise<unknown> | void;
  /** Shown while idle; the spinner takes its place while the action runs. */
  icon?: ReactNode;
  children?: ReactNode;
};

/**
 * A button for an action that calls the backend: disabled with a spinner until the action ends,
 * and a second click meanwhile does nothing (the ref, not the state, because two clicks can
 * arrive before the next render).
 */
export function AsyncButton({ onRun, icon, children, disabled, className, ...rest }: Props) {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const click = async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await onRun();
    } catch {
      // The action has shown its failure where its view shows failures.
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return (
    <button
      type="button"
      {...rest}
      className={busy ? `${className ?? 'btn'} busy` : className}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      onClick={() => void click()}
    >
      {busy ? <LoaderCircle size={16} className="spinner" aria-hidden="true" /> : icon} {children}
    </button>
  );
}

import { useRef, type ReactNode, type RefObject } from 'react';
import { useDialogFocus } from './useDialogFocus';

interface Props {
  title?: ReactNode;
  onClose: () => void;
  children: ReactNode;
  actions?: ReactNode;
  className?: string;
  label?: string;
  /** Shown under the action row. */
  below?: ReactNode;
  /** Where focus goes when the dialog closes, when not back to what had it before. */
  returnFocusTo?: RefObject<HTMLElement | null>;
}

/** The shared dialog frame: a click on the backdrop itself (not the panel) or Escape closes it. */
export function Modal({ title, onClose, children, actions, className, label, below, returnFocusTo }: Props) {
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, onClose, { returnTo: returnFocusTo });
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div ref={panel} className={`modal ${className ?? ''}`} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1}>
        {title ? <h2 className="modal-title">{title}</h2> : null}
        <div className="modal-body">{children}</div>
        {actions ? <div className="modal-actions">{actions}</div> : null}
        {below}
      </div>
    </div>
  );
}

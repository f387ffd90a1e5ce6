import type { ReactNode } from 'react';

interface Props {
  title?: ReactNode;
  onClose: () => void;
  children: ReactNode;
  actions?: ReactNode;
  className?: string;
  label?: string;
  /** Shown under the action row. */
  below?: ReactNode;
}

/** The shared dialog frame: a click on the backdrop itself (not the panel) closes it. */
export function Modal({ title, onClose, children, actions, className, label, below }: Props) {
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className={`modal ${className ?? ''}`} role="dialog" aria-modal="true" aria-label={label}>
        {title ? <h2 className="modal-title">{title}</h2> : null}
        <div className="modal-body">{children}</div>
        {actions ? <div className="modal-actions">{actions}</div> : null}
        {below}
      </div>
    </div>
  );
}

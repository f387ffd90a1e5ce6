import { useEffect, useRef, type RefObject } from 'react';
import { createFocusTrap } from 'focus-trap';

/**
 * While a dialog is shown: focus moves into it, Tab and Shift+Tab stay inside, Escape asks it
 * to close, and when it goes focus returns to what had it before (the button that opened it).
 */
export function useDialogFocus(
  box: RefObject<HTMLElement | null>,
  onEscape: () => void,
  { shown = true, returnTo }: { shown?: boolean; returnTo?: RefObject<HTMLElement | null> } = {},
) {
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    const el = box.current;
    if (!shown || !el) return;
    let closing = false;
    const trap = createFocusTrap(el, {
      fallbackFocus: el,
      // The backdrop's own click handler decides about clicks outside the panel.
      allowOutsideClick: true,
      escapeDeactivates: (e) => {
        e.preventDefault();
        if (!closing) escape.current();
        return false;
      },
      returnFocusOnDeactivate: true,
      // A menu item that opened the dialog is gone by now; its menu button takes the focus.
      setReturnFocus: (before) => returnTo?.current ?? (before.isConnected ? before : false),
    });
    trap.activate();
    return () => {
      closing = true;
      trap.deactivate();
    };
  }, [box, shown, returnTo]);
}

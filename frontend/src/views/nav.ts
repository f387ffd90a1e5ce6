export type ViewName = 'search' | 'form' | 'card' | 'compare' | 'meetings' | 'active' | 'today' | 'dashboard';

/**
 * What the shell lends to every feature: moving between views and the error strip. Features keep
 * their own state; this is the only way they reach the frame around them.
 */
export interface Nav {
  /**
   * Shows a view; every change of view clears the error strip. Leaving the editor with unsaved
   * work asks first, and the view stays when the user declines.
   */
  show(view: ViewName): void;
  /**
   * Resolves true when the current view may be left for another (always, but for the editor
   * with unsaved work, where the user is asked). For actions that change what the next view
   * shows before they show it.
   */
  leaveEditor(): Promise<boolean>;
  current(): ViewName;
  /** Puts a failure's message in the error strip. */
  fail(err: unknown): void;
  /**
   * Clears the error strip. Called after an action of the user's has succeeded, never before
   * it: an error stays until it is dismissed or something the user does works.
   */
  clearError(): void;
}

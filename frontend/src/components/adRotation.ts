import type { AdItem, FeedConfig } from '../backend';

export interface BannerState {
  items: AdItem[];
  index: number;
  /** Delay before the next tick, as the feed last asked for it. */
  delayMs: number;
  visible: boolean;
  imageFailed: boolean;
}

export const initialBanner: BannerState = { items: [], index: 0, delayMs: 300_000, visible: false, imageFailed: false };

const MINUTE = 60_000;
const MIN_DELAY_MS = MINUTE;
const MAX_DELAY_MS = 14 * MINUTE;

/** The feed's refresh interval in milliseconds: 5 minutes when it gives none, at least 1. */
export function feedDelayMs(intervalMinutes: unknown): number {
  const n = typeof intervalMinutes === 'number' && Number.isFinite(intervalMinutes) ? intervalMinutes : 0;
  return (n === 0 ? 5 : Math.max(1, n)) * MINUTE;
}

/** A feed too eager or too sleepy still rotates between every 1 and every 14 minutes. */
export function tickDelayMs(delayMs: number): number {
  return Math.min(MAX_DELAY_MS, Math.max(MIN_DELAY_MS, delayMs));
}

/** The state after a feed load; `null` stands for a failed load, which keeps earlier items on screen. */
export function applyFeed(s: BannerState, feed: FeedConfig | null): BannerState {
  if (!feed) return s.items.length > 0 ? s : { ...s, visible: false };
  const items = (feed.items ?? []).filter((it) => typeof it?.image === 'string' && it.image !== '');
  const delayMs = feedDelayMs(feed.intervalMinutes);
  if (items.length === 0) return { ...s, items, delayMs, visible: false };
  return { items, index: s.index >= items.length ? 0 : s.index, delayMs, visible: true, imageFailed: false };
}

export function advance(s: BannerState): BannerState {
  if (s.items.length <= 1) return s;
  return { ...s, index: (s.index + 1) % s.items.length, imageFailed: false };
}

export interface AdRotation {
  stop(): void;
  markImageFailed(): void;
}

/**
 * Loads the feed at once and then at every tick, advancing to the next item on every tick
 * after the first. Every state goes to `onChange`; `stop` cancels the pending tick.
 */
export function startAdRotation(fetchFeed: () => Promise<FeedConfig>, onChange: (s: BannerState) => void): AdRotation {
  let state = initialBanner;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  const publish = (next: BannerState) => {
    state = next;
    if (!stopped) onChange(state);
  };
  const tick = async (first: boolean) => {
    let feed: FeedConfig | null = null;
    try {
      feed = await fetchFeed();
    } catch {
      // The strip never reports feed failures.
    }
    if (stopped) return;
    let next = applyFeed(state, feed);
    if (!first) next = advance(next);
    publish(next);
    clearTimeout(timer);
    timer = setTimeout(() => void tick(false), tickDelayMs(state.delayMs));
  };
  void tick(true);
  return {
    stop() {
      stopped = true;
      clearTimeout(timer);
    },
    markImageFailed() {
      publish({ ...state, imageFailed: true });
    },
  };
}

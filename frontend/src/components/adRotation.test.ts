import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AdItem, FeedConfig } from '../backend';
import { startAdRotation, type BannerState } from './adRotation';

const item = (n: number, image = `https://ads.example/${n}.png`): AdItem => ({ image, link: '', title: `ad ${n}` });
const feed = (items: AdItem[], intervalMinutes?: number): FeedConfig =>
  ({ items, intervalMinutes, update: { hasUpdate: false, clientVersion: '', latestVersion: '', message: '', url: '' } }) as FeedConfig;
const MIN = 60_000;

/**
 * Runs a rotation over a scripted sequence of feed answers (an Error is a failed load); `calls`
 * holds the times of the loads from its start.
 */
function rotate(answers: Array<FeedConfig | Error>) {
  const calls: number[] = [];
  const states: BannerState[] = [];
  let i = 0;
  const t0 = Date.now();
  const fetchFeed = () => {
    calls.push(Date.now() - t0);
    const a = answers[Math.min(i++, answers.length - 1)];
    return a instanceof Error ? Promise.reject(a) : Promise.resolve(a);
  };
  const rotation = startAdRotation(fetchFeed, (s) => states.push(s));
  const last = () => states[states.length - 1];
  return { calls, states, last, rotation };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the advertising strip', () => {
  it.each([
    [30, 14],
    [undefined, 5],
    [0, 5],
    [3, 3],
    [0.5, 1],
    [-4, 1],
  ])('a feed asking for %s minutes is loaded again every %i minutes', async (interval, minutes) => {
    const r = rotate([feed([item(1)], interval)]);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(3 * minutes * MIN);
    expect(r.calls).toEqual([0, minutes * MIN, 2 * minutes * MIN, 3 * minutes * MIN]);
    r.rotation.stop();
  });

  it('shows the first item at once and advances one item a tick, wrapping around', async () => {
    const r = rotate([feed([item(1), item(2), item(3)], 1)]);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.last()).toMatchObject({ visible: true, index: 0 });
    const seen = [];
    for (let k = 0; k < 4; k++) {
      await vi.advanceTimersByTimeAsync(MIN);
      seen.push(r.last().index);
    }
    expect(seen).toEqual([1, 2, 0, 1]);
    r.rotation.stop();
  });

  it('never advances a single item', async () => {
    const r = rotate([feed([item(1)], 1)]);
    await vi.advanceTimersByTimeAsync(5 * MIN);
    expect(r.states.map((s) => s.index)).toEqual([0, 0, 0, 0, 0, 0]);
    r.rotation.stop();
  });

  it('hides when the only item has no image', async () => {
    const r = rotate([feed([item(1, '')])]);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.last()).toMatchObject({ visible: false, items: [] });
    r.rotation.stop();
  });

  it('keeps earlier items through a failed load, and hides when there were none', async () => {
    const kept = rotate([feed([item(1), item(2)], 1), new Error('ads http 500')]);
    await vi.advanceTimersByTimeAsync(MIN);
    expect(kept.last()).toMatchObject({ visible: true, index: 1 });
    kept.rotation.stop();

    const none = rotate([new Error('ads http 500')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(none.last()).toMatchObject({ visible: false });
    // Without any feed the first delay of five minutes holds.
    await vi.advanceTimersByTimeAsync(5 * MIN);
    expect(none.calls).toEqual([0, 5 * MIN]);
    none.rotation.stop();
  });

  it('starts over when a shorter feed leaves the index past its end', async () => {
    const three = feed([item(1), item(2), item(3)], 1);
    const r = rotate([three, three, three, feed([item(7), item(8)], 1)]);
    await vi.advanceTimersByTimeAsync(3 * MIN);
    // Index 2 of three items; the two-item feed puts it back to 0, and the tick advances to 1.
    expect(r.last().items.map((i) => i.title)).toEqual(['ad 7', 'ad 8']);
    expect(r.last().index).toBe(1);
    r.rotation.stop();
  });

  it('hides a broken image until the next advance', async () => {
    const r = rotate([feed([item(1), item(2)], 1)]);
    await vi.advanceTimersByTimeAsync(0);
    r.rotation.markImageFailed();
    expect(r.last()).toMatchObject({ imageFailed: true, index: 0 });
    await vi.advanceTimersByTimeAsync(MIN);
    expect(r.last()).toMatchObject({ imageFailed: false, index: 1 });
    r.rotation.stop();
  });

  it('stops loading once stopped', async () => {
    const r = rotate([feed([item(1)], 1)]);
    await vi.advanceTimersByTimeAsync(0);
    r.rotation.stop();
    await vi.advanceTimersByTimeAsync(10 * MIN);
    expect(r.calls).toEqual([0]);
  });
});

import { useRef, useState } from 'react';
import { App, type TodayResult } from '../../backend';
import type { Nav } from '../nav';
import { weekRange } from './today';

export type TodayStore = ReturnType<typeof useToday>;

/** The morning screen's lists, and the calendar files written from it. */
export function useToday(nav: Nav) {
  const [today, setToday] = useState<TodayResult | null>(null);
  const [range, setRange] = useState(() => weekRange(new Date()));
  const [exported, setExported] = useState('');
  const loading = useRef(0);

  const load = async () => {
    // Only the answer of the latest request is shown; an earlier one that ends later is old.
    const ticket = ++loading.current;
    try {
      const result = await App.Today();
      if (ticket === loading.current) setToday(result);
    } catch (err) {
      if (ticket === loading.current) nav.fail(err);
    }
  };

  const open = async () => {
    nav.show('today');
    await load();
  };

  /** Marks the cards shown as seen, up to the newest shown: a card that arrives meanwhile stays new. */
  const markSeen = async () => {
    const newest = today?.newFromSite[0]?.createdAt;
    if (!newest) return;
    try {
      await App.MarkSiteCardsSeen(newest);
      nav.clearError();
      await load();
    } catch (err) {
      nav.fail(err);
    }
  };

  const saveCalendar = async (write: () => Promise<string>) => {
    try {
      const path = await write();
      if (path) setExported(path);
      nav.clearError();
    } catch (err) {
      nav.fail(err);
    }
  };

  return {
    today,
    range,
    setRange,
    exported,
    dismissExport: () => setExported(''),
    load,
    open,
    markSeen,
    exportRange: () => saveCalendar(() => App.ExportMeetingsCalendar(range.from, range.to)),
    addToCalendar: (meetingId: number) => saveCalendar(() => App.AddMeetingToCalendar(meetingId)),
  };
}

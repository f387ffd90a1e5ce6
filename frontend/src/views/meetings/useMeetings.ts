import { useRef, useState } from 'react';
import { App, errorText, type Meeting, type Pair } from '../../backend';
import type { Translate } from '../../i18n';
import { fullName } from '../../components/status';
import type { Nav } from '../nav';
import type { SearchStore } from '../search/useSearch';
import type { CardStore } from '../card/useCard';
import type { MatchingStore } from '../matching/useMatching';
import { scoreForMeetings } from '../card/suggestions';
import { MeetingRefused, type OpenPair } from './meetings';
import { askConfirm } from '../../components/ConfirmDialog';
import { k } from '../../i18n';

export type MeetingsStore = ReturnType<typeof useMeetings>;

/** The active pairs, and the one pair open with its cards and meetings. */
export function useMeetings(nav: Nav, t: Translate, search: SearchStore, card: CardStore, matching: MatchingStore) {
  const [activePairs, setActivePairs] = useState<Pair[]>([]);
  const [activeNames, setActiveNames] = useState<Record<number, string>>({});
  const [openPair, setOpenPair] = useState<OpenPair | null>(null);
  // Back from a pair returns to where it was opened from.
  const [from, setFrom] = useState<'card' | 'active'>('card');
  const pairRef = useRef(openPair);
  pairRef.current = openPair;
  const tRef = useRef(t);
  tRef.current = t;

  const openActive = async () => {
    try {
      const pairs = (await App.ListActivePairs()) ?? [];
      // The names are asked for together, not one after another.
      const ids = [...new Set(pairs.flatMap((p) => [p.candidateAId, p.candidateBId]))];
      const entries = await Promise.all(
        ids.map(async (id): Promise<[number, string]> => {
          try {
            return [id, fullName(await App.GetCandidate(id))];
          } catch {
            return [id, `#${id}`];
          }
        }),
      );
      const names: Record<number, string> = Object.fromEntries(entries);
      setActivePairs(pairs);
      setActiveNames(names);
      nav.show('active');
    } catch {
      // The list keeps what it showed; listing failures are not reported here.
    }
  };

  const showPair = async (pair: Pair) => {
    const [a, b, meetings] = await Promise.all([
      App.GetCandidate(pair.candidateAId),
      App.GetCandidate(pair.candidateBId),
      App.ListMeetings(pair.id),
    ]);
    setOpenPair({ pair, a, b, meetings: meetings ?? [] });
  };

  const manage = async (partnerId: number) => {
    const current = card.openRef.current;
    if (!current || !partnerId) return;
    try {
      const score = scoreForMeetings(current.id, partnerId, matching.comparisonRef.current, matching.suggestionsRef.current);
      const pair = await App.StartMeetings(current.id, partnerId, score);
      await showPair(pair);
      await card.reloadOpen();
      void search.run();
      setFrom('card');
      nav.show('meetings');
    } catch (err) {
      nav.fail(err);
    }
  };

  const openPairById = async (pairId: number) => {
    try {
      await showPair(await App.GetPair(pairId));
      setFrom('active');
      nav.show('meetings');
    } catch {
      // Failures in the meetings views leave them as they are.
    }
  };

  const reloadMeetings = async () => {
    const current = pairRef.current;
    if (!current) return [];
    const meetings = (await App.ListMeetings(current.pair.id)) ?? [];
    setOpenPair((p) => (p && p.pair.id === current.pair.id ? { ...p, meetings } : p));
    return meetings;
  };

  /**
   * Rejects with MeetingRefused when the meeting could not be stored, so that the editor keeps
   * it; the list is reloaded first, and the refusal carries the meeting as it is now.
   */
  const saveMeeting = async (m: Meeting) => {
    try {
      await App.UpsertMeeting(m);
    } catch (err) {
      const meetings = await reloadMeetings().catch(() => [] as Meeting[]);
      throw new MeetingRefused(errorText(err), meetings.find((x) => m.id !== 0 && x.id === m.id) ?? null);
    }
    await reloadMeetings().catch(() => {});
  };

  const deleteMeeting = async (id: number) => {
    if (!(await askConfirm(tRef.current('Delete this meeting?'), { yes: k('Delete'), danger: true }))) return;
    try {
      await App.DeleteMeeting(id);
      await reloadMeetings();
    } catch {
      // The list keeps what it shows.
    }
  };

  const markInterested = async () => {
    const current = pairRef.current;
    if (!current) return;
    try {
      await App.MarkInterested(current.pair.id);
      setOpenPair((p) => (p ? { ...p, pair: { ...p.pair, status: 'interested' } } : p));
      const [a, b] = await Promise.all([App.GetCandidate(current.a.id), App.GetCandidate(current.b.id)]);
      setOpenPair((p) => (p ? { ...p, a, b } : p));
    } catch (err) {
      // The pair moved on elsewhere: say why, and show it as it is now.
      nav.fail(err);
      try {
        await showPair(await App.GetPair(current.pair.id));
      } catch {
        setOpenPair(null);
      }
    }
    void search.run();
  };

  const endPair = async (drop: boolean) => {
    const current = pairRef.current;
    if (!current) return;
    if (!(await askConfirm(tRef.current(drop ? 'confirm.drop_match' : 'confirm.delete_match'), { yes: drop ? k('Drop match') : k('Delete match'), danger: true }))) return;
    try {
      await (drop ? App.DropPair(current.pair.id) : App.DeletePair(current.pair.id));
      nav.show('search');
      void search.run();
    } catch {
      // The view keeps its content.
    }
  };

  const back = async () => {
    if (from !== 'active') return nav.show('card');
    await openActive();
    // A list that cannot be reloaded is still the place to return to.
    if (nav.current() === 'meetings') nav.show('active');
  };

  return {
    back,
    activePairs,
    activeNames,
    openPair,
    openActive,
    manage,
    openPairById,
    saveMeeting,
    deleteMeeting,
    markInterested,
    endPair,
  };
}

import { useCallback, useRef, useState } from 'react';
import { App, type CompareResult, type SuggestOptions, type Suggestion } from '../../backend';
import type { Nav } from '../nav';
import type { SearchStore } from '../search/useSearch';
import type { CardStore } from '../card/useCard';
import { autoSelect, defaultSuggestOptions } from '../card/suggestions';

export type MatchingStore = ReturnType<typeof useMatching>;

/** The partners suggested for the open card, the chosen one, the comparison and the rejection. */
export function useMatching(nav: Nav, search: SearchStore, card: CardStore) {
  const [suggestions, setSuggestions] = useState<Suggestion[]>([]);
  const [options, setOptions] = useState<SuggestOptions>(defaultSuggestOptions);
  const [selectedId, setSelectedId] = useState(0);
  const [comparison, setComparison] = useState<CompareResult | null>(null);
  const [rejectFor, setRejectFor] = useState(0);
  const [exported, setExported] = useState('');
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const selectedRef = useRef(selectedId);
  selectedRef.current = selectedId;
  const suggestionsRef = useRef(suggestions);
  suggestionsRef.current = suggestions;
  const comparisonRef = useRef(comparison);
  comparisonRef.current = comparison;
  const rejectRef = useRef(rejectFor);
  rejectRef.current = rejectFor;

  /** Throws on failure: whether that is shown depends on who asked. */
  const fetchSuggestions = useCallback(async (id: number, opts?: SuggestOptions) => {
    const list = (await App.SuggestMatches(id, opts ?? optionsRef.current)) ?? [];
    setSuggestions(list);
    if (!selectedRef.current) setSelectedId(autoSelect(list));
  }, []);

  const reloadSuggestions = async (opts?: SuggestOptions) => {
    const current = card.openRef.current;
    if (!current || !current.id) return;
    try {
      await fetchSuggestions(current.id, opts);
    } catch {
      // The list keeps its previous content.
    }
  };

  /** Opens a card in the card view with its suggestions; the view changes only when both came. */
  const openCard = async (id: number) => {
    // Asked before anything changes, so that staying in the editor keeps the card behind it too.
    if (!(await nav.leaveEditor())) return;
    try {
      const loaded = await App.GetCandidate(id);
      selectedRef.current = 0;
      setSelectedId(0);
      await fetchSuggestions(loaded.id);
      card.setOpen(loaded);
      nav.show('card');
    } catch (err) {
      nav.fail(err);
    }
  };

  /** Options take effect here only: a background reload uses what was last applied. */
  const changeOptions = (o: SuggestOptions, reload: boolean) => {
    optionsRef.current = o;
    setOptions(o);
    if (reload) return reloadSuggestions(o);
  };

  const compareWith = async (partnerId: number) => {
    const current = card.openRef.current;
    if (!current) return;
    try {
      const res = await App.CompareCandidates(current.id, partnerId);
      const [pa, pb] = await Promise.all([App.ListCandidatePhotos(res.a.id), App.ListCandidatePhotos(res.b.id)]);
      setComparison({ ...res, a: { ...res.a, photos: pa ?? [] }, b: { ...res.b, photos: pb ?? [] } });
      setExported('');
      nav.show('compare');
    } catch (err) {
      // The card view stays, says why (the partner may have been deleted meanwhile), and its
      // list is brought up to date.
      nav.fail(err);
      void reloadSuggestions();
    }
  };

  /** Throws on failure: the dialog shows it in its own line. */
  const confirmReject = async (reason: string, notes: string) => {
    const current = card.openRef.current;
    if (!current) return;
    await App.RejectPair(current.id, rejectRef.current, reason, notes);
    nav.clearError();
    setRejectFor(0);
    await card.reloadOpen();
    void search.run();
    await reloadSuggestions();
    if (nav.current() === 'compare') nav.show('card');
  };

  const unreject = async (partnerId: number) => {
    const current = card.openRef.current;
    if (!current) return;
    try {
      await App.CancelMatch(current.id, partnerId);
      nav.clearError();
      await card.reloadOpen();
      void search.run();
      await fetchSuggestions(current.id);
      setSelectedId(partnerId);
    } catch (err) {
      nav.fail(err);
    }
  };

  const exportComparePDF = async (a: number, b: number) => {
    try {
      const path = await App.ExportComparePDF(a, b);
      if (path) setExported(path);
    } catch (err) {
      nav.fail(err);
    }
  };

  return {
    suggestions,
    suggestionsRef,
    options,
    selectedId,
    setSelectedId,
    comparison,
    comparisonRef,
    rejectFor,
    setRejectFor,
    fetchSuggestions,
    reloadSuggestions,
    openCard,
    changeOptions,
    compareWith,
    confirmReject,
    unreject,
    exported,
    dismissExport: () => setExported(''),
    exportComparePDF,
  };
}

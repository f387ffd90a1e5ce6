import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { HeartHandshake, Search, Settings as Gear, UserPlus } from 'lucide-react';
import {
  App,
  errorText,
  setWindowTheme,
  type Candidate,
  type CompareResult,
  type FieldOptions,
  type Meeting,
  type Pair,
  type Photo,
  type SuggestOptions,
  type Suggestion,
} from './backend';
import { makeT, normalizeLanguage, translateRefusal, type Language } from './i18n';
import { readSettings, resolveTheme, writeSettings, type Theme } from './settings';
import { syncResultLine } from './syncLine';
import { AdBanner } from './components/AdBanner';
import { HelpMenu } from './components/HelpMenu';
import { RejectDialog } from './components/RejectDialog';
import { SettingsDialog, type SettingsValues } from './components/SettingsDialog';
import { fullName } from './components/status';
import { SearchView } from './views/search/SearchView';
import { emptySearchForm, toSearchFilter, type SearchForm } from './views/search/filter';
import { CardEditor } from './views/card-editor/CardEditor';
import { editableCopy, newCandidate } from './views/card-editor/newCandidate';
import { readAsDataURL } from './views/card-editor/readFile';
import { CardView } from './views/card/CardView';
import { autoSelect, defaultSuggestOptions, REJECTION_REASONS, scoreForMeetings } from './views/card/suggestions';
import { CompareView } from './views/compare/CompareView';
import { MeetingsView } from './views/meetings/MeetingsView';
import type { OpenPair } from './views/meetings/meetings';
import { ActiveMatchesView } from './views/active/ActiveMatchesView';
import appIcon from './assets/icon.svg';
import { deployment } from './deployment';

export type ViewName = 'search' | 'form' | 'card' | 'compare' | 'meetings' | 'active';

const SYNC_INTERVAL_MS = 45_000;

function localStore(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

function applyLanguageToDocument(lang: Language) {
  const dir = lang === 'en' ? 'ltr' : 'rtl';
  const root = document.documentElement;
  root.lang = lang;
  root.dir = dir;
  root.dataset.dir = dir;
  root.classList.remove('rtl', 'ltr');
  root.classList.add(dir);
  document.body.dir = dir;
}

function applyThemeToDocument(theme: Theme) {
  const prefersLight = window.matchMedia?.('(prefers-color-scheme: light)').matches ?? false;
  const resolved = resolveTheme(theme, prefersLight);
  const root = document.documentElement;
  root.classList.remove('light', 'dark');
  root.classList.add(resolved);
  setWindowTheme(resolved).catch(() => {});
}

export function AppShell() {
  const [view, setViewRaw] = useState<ViewName>('search');
  const [error, setError] = useState('');
  const [language, setLanguage] = useState<Language>('he');
  const [theme, setTheme] = useState<Theme>('dark');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [dialog, setDialog] = useState<SettingsValues>({ language: 'he', theme: 'dark', syncEnabled: true });
  const [searchForm, setSearchForm] = useState<SearchForm>(emptySearchForm);
  const [rows, setRows] = useState<Candidate[]>([]);
  const [fieldOptions, setFieldOptions] = useState<FieldOptions>({});
  const [editedCard, setEditedCard] = useState<Candidate | null>(null);
  const [openCard, setOpenCard] = useState<Candidate | null>(null);
  const [activePairs, setActivePairs] = useState<Pair[]>([]);
  const [activeNames, setActiveNames] = useState<Record<number, string>>({});
  const [suggestions, setSuggestions] = useState<Suggestion[]>([]);
  const [suggestOptions, setSuggestOptions] = useState<SuggestOptions>(defaultSuggestOptions);
  const [selectedId, setSelectedId] = useState(0);
  const [comparison, setComparison] = useState<CompareResult | null>(null);
  const [rejectFor, setRejectFor] = useState(0);
  const [openPair, setOpenPair] = useState<OpenPair | null>(null);
  const [version, setVersion] = useState('');
  const [syncing, setSyncing] = useState(false);
  const [syncLine, setSyncLine] = useState('');
  const [syncUrl, setSyncUrl] = useState('');

  const t = useMemo(() => makeT(language), [language]);

  // Handlers started by timers or after awaits must see the filter and card of now, not of
  // the render that created them.
  const formRef = useRef(searchForm);
  formRef.current = searchForm;
  const openRef = useRef(openCard);
  openRef.current = openCard;
  const tRef = useRef(t);
  tRef.current = t;
  const optionsRef = useRef(suggestOptions);
  optionsRef.current = suggestOptions;
  const selectedRef = useRef(selectedId);
  selectedRef.current = selectedId;
  const suggestionsRef = useRef(suggestions);
  suggestionsRef.current = suggestions;
  const pairRef = useRef(openPair);
  pairRef.current = openPair;

  const setView = useCallback((v: ViewName) => {
    setViewRaw(v);
    setError('');
  }, []);

  const fail = useCallback((err: unknown) => setError(errorText(err)), []);

  const applyLanguage = useCallback((lang: Language) => {
    setLanguage(lang);
    applyLanguageToDocument(lang);
  }, []);

  const applyTheme = useCallback((th: Theme) => {
    setTheme(th);
    applyThemeToDocument(th);
  }, []);

  /**
   * An error stays on screen until the user dismisses it or one of their own actions succeeds;
   * a search that only follows another step (the background sync) leaves it alone.
   */
  const runSearch = useCallback(
    async ({ byUser = false }: { byUser?: boolean } = {}) => {
      try {
        const res = await App.SearchCandidates(toSearchFilter(formRef.current));
        setRows(res ?? []);
        if (byUser) setError('');
      } catch (err) {
        fail(err);
      }
    },
    [fail],
  );

  const loadFieldOptions = useCallback(async () => {
    try {
      setFieldOptions((await App.ListFieldOptions()) ?? {});
    } catch {
      setFieldOptions({});
    }
  }, []);

  const reloadOpenCard = useCallback(async () => {
    const current = openRef.current;
    if (!current || !current.id) return;
    try {
      setOpenCard(await App.GetCandidate(current.id));
    } catch {
      // The card stays as last shown; the next action will report a real problem.
    }
  }, []);

  /** Throws on failure: whether that is shown depends on who asked. */
  const fetchSuggestions = useCallback(async (id: number, opts?: SuggestOptions) => {
    const list = (await App.SuggestMatches(id, opts ?? optionsRef.current)) ?? [];
    setSuggestions(list);
    if (!selectedRef.current) setSelectedId(autoSelect(list));
  }, []);

  const reloadSuggestions = useCallback(
    async (opts?: SuggestOptions) => {
      const current = openRef.current;
      if (!current || !current.id) return;
      try {
        await fetchSuggestions(current.id, opts);
      } catch {
        // The list keeps its previous content.
      }
    },
    [fetchSuggestions],
  );

  const runSync = useCallback(async () => {
    setSyncing(true);
    try {
      const res = await App.SyncNow();
      setSyncLine(syncResultLine(res, tRef.current));
      await runSearch();
      await reloadOpenCard();
      await reloadSuggestions();
    } catch (err) {
      const msg = errorText(err);
      setError(msg);
      setSyncLine(translateRefusal(msg, tRef.current));
    } finally {
      setSyncing(false);
    }
  }, [runSearch, reloadOpenCard, reloadSuggestions]);

  useEffect(() => {
    const stored = readSettings(localStore());
    applyLanguage(normalizeLanguage(stored.language));
    applyTheme(stored.theme ?? 'dark');
    void loadFieldOptions();
    void runSearch();
    void runSync();
    App.AppInfo()
      .then((info) => setVersion(info?.version ?? ''))
      .catch(() => {});
    const timer = window.setInterval(() => void runSync(), SYNC_INTERVAL_MS);
    return () => window.clearInterval(timer);
    // Start-up runs once, when the shell is mounted.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const openSearch = () => {
    setView('search');
    void runSearch({ byUser: true });
  };

  const openNewCard = () => {
    setEditedCard(newCandidate());
    setView('form');
  };

  const openActive = async () => {
    try {
      const pairs = (await App.ListActivePairs()) ?? [];
      const names: Record<number, string> = {};
      for (const p of pairs) {
        for (const id of [p.candidateAId, p.candidateBId]) {
          if (id in names) continue;
          try {
            names[id] = fullName(await App.GetCandidate(id));
          } catch {
            names[id] = `#${id}`;
          }
        }
      }
      setActivePairs(pairs);
      setActiveNames(names);
      setView('active');
    } catch {
      // The list keeps what it showed; listing failures are not reported here.
    }
  };

  const openCardById = async (id: number) => {
    try {
      const card = await App.GetCandidate(id);
      selectedRef.current = 0;
      setSelectedId(0);
      await fetchSuggestions(card.id);
      setOpenCard(card);
      setView('card');
    } catch (err) {
      fail(err);
    }
  };

  const deleteCard = async (id: number) => {
    if (!window.confirm(t('Confirm delete card'))) return;
    try {
      await App.DeleteCandidate(id);
      setOpenCard(null);
      setEditedCard(null);
      setView('search');
      await runSearch();
    } catch (err) {
      fail(err);
    }
  };

  const saveCard = async (card: Candidate) => {
    const stored = await App.UpsertCandidate(card);
    setOpenCard(stored);
    openRef.current = stored;
    setView('card');
    void runSearch();
    void loadFieldOptions();
    void reloadSuggestions();
  };

  const compareWith = async (partnerId: number) => {
    const current = openRef.current;
    if (!current) return;
    try {
      const res = await App.CompareCandidates(current.id, partnerId);
      const [pa, pb] = await Promise.all([App.ListCandidatePhotos(res.a.id), App.ListCandidatePhotos(res.b.id)]);
      setComparison({ ...res, a: { ...res.a, photos: pa ?? [] }, b: { ...res.b, photos: pb ?? [] } });
      setView('compare');
    } catch {
      // A comparison that cannot be made leaves the card view as it is.
    }
  };

  const manageMeetings = async (partnerId: number) => {
    const current = openRef.current;
    if (!current || !partnerId) return;
    try {
      const score = scoreForMeetings(current.id, partnerId, comparison, suggestionsRef.current);
      const pair = await App.StartMeetings(current.id, partnerId, score);
      await showPair(pair);
      await reloadOpenCard();
      void runSearch();
      setView('meetings');
    } catch (err) {
      fail(err);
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

  const openPairById = async (pairId: number) => {
    try {
      await showPair(await App.GetPair(pairId));
      setView('meetings');
    } catch {
      // Failures in the meetings views leave them as they are.
    }
  };

  const reloadMeetings = async () => {
    const current = pairRef.current;
    if (!current) return;
    const meetings = (await App.ListMeetings(current.pair.id)) ?? [];
    setOpenPair((p) => (p && p.pair.id === current.pair.id ? { ...p, meetings } : p));
  };

  const saveMeeting = async (m: Meeting) => {
    await App.UpsertMeeting(m);
    await reloadMeetings().catch(() => {});
  };

  const deleteMeeting = async (id: number) => {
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
    } catch {
      // The view keeps its content.
    }
    void runSearch();
  };

  const endPair = async (drop: boolean) => {
    const current = pairRef.current;
    if (!current) return;
    try {
      await (drop ? App.DropPair(current.pair.id) : App.DeletePair(current.pair.id));
      setView('search');
      void runSearch();
    } catch {
      // The view keeps its content.
    }
  };

  const confirmReject = async (reason: string, notes: string) => {
    const current = openRef.current;
    if (!current) return;
    await App.RejectPair(current.id, rejectFor, reason, notes);
    setError('');
    setRejectFor(0);
    await reloadOpenCard();
    void runSearch();
    await reloadSuggestions();
    if (view === 'compare') setView('card');
  };

  const unreject = async (partnerId: number) => {
    const current = openRef.current;
    if (!current) return;
    try {
      await App.CancelMatch(current.id, partnerId);
      setError('');
      await reloadOpenCard();
      void runSearch();
      await fetchSuggestions(current.id);
      setSelectedId(partnerId);
    } catch (err) {
      fail(err);
    }
  };

  const exportComparePDF = async (a: number, b: number) => {
    try {
      const path = await App.ExportComparePDF(a, b);
      if (path) await App.OpenExternalURL(path);
    } catch (err) {
      fail(err);
    }
  };

  const reloadEdited = async (id: number) => {
    setEditedCard(editableCopy(await App.GetCandidate(id)));
  };

  const setEditedStatus = async (id: number, frozen: boolean) => {
    try {
      await (frozen ? App.FreezeCandidate(id) : App.UnfreezeCandidate(id));
      await reloadEdited(id);
    } catch (err) {
      fail(err);
    }
  };

  const setOpenStatus = async (id: number, frozen: boolean) => {
    try {
      await (frozen ? App.FreezeCandidate(id) : App.UnfreezeCandidate(id));
      setOpenCard(await App.GetCandidate(id));
    } catch {
      // The card view keeps what it shows when the status cannot be changed.
    }
  };

  const addPhotos = async (id: number, files: File[]) => {
    if (!id || files.length === 0) return;
    // A photo the store refuses (too large, not an image) is reported; the others still go in.
    for (const file of files) {
      try {
        const data = await readAsDataURL(file);
        await App.AddCandidatePhotoBase64(id, file.name, data);
      } catch (err) {
        fail(err);
      }
    }
    try {
      await reloadEdited(id);
    } catch (err) {
      fail(err);
    }
  };

  const deletePhoto = async (id: number, photo: Photo) => {
    if (!id) return;
    try {
      await App.DeleteCandidatePhoto(photo.id);
      await reloadEdited(id);
    } catch (err) {
      fail(err);
    }
  };

  const exportCardPDF = async (id: number) => {
    try {
      const path = await App.ExportCandidatePDF(id);
      if (path) await App.OpenExternalURL(path);
    } catch (err) {
      fail(err);
    }
  };

  const openSettings = () => {
    setDialog({ language, theme, syncEnabled: true });
    setSettingsOpen(true);
    App.GetSyncSettings()
      .then((s) => {
        setDialog((d) => ({ ...d, syncEnabled: s?.enabled !== false }));
        setSyncUrl(s?.baseUrl ?? '');
      })
      .catch(() => {});
  };

  const saveSettings = async () => {
    applyLanguage(dialog.language);
    applyTheme(dialog.theme);
    writeSettings(localStore(), { language: dialog.language, theme: dialog.theme });
    try {
      // Key and time mark go empty: the backend keeps the ones it holds.
      await App.SaveSyncSettings({ enabled: dialog.syncEnabled, baseUrl: syncUrl, apiKey: '', since: '' });
    } catch (err) {
      fail(err);
    }
    setSettingsOpen(false);
  };

  const body = () => {
    switch (view) {
      case 'search':
        return (
          <SearchView
            t={t}
            filter={searchForm}
            onFilterChange={setSearchForm}
            rows={rows}
            fieldOptions={fieldOptions}
            onSearch={() => void runSearch({ byUser: true })}
            onOpen={(id) => void openCardById(id)}
            onDelete={(id) => void deleteCard(id)}
          />
        );
      case 'form':
        return editedCard ? (
          <CardEditor
            key={editedCard.id}
            t={t}
            card={editedCard}
            fieldOptions={fieldOptions}
            onChange={setEditedCard}
            onSave={saveCard}
            onCancel={() => setView(openCard ? 'card' : 'search')}
            onFreeze={(id) => void setEditedStatus(id, true)}
            onUnfreeze={(id) => void setEditedStatus(id, false)}
            onAddPhotos={(id, files) => void addPhotos(id, files)}
            onDeletePhoto={(id, p) => void deletePhoto(id, p)}
            onDelete={(id) => void deleteCard(id)}
            hebrewFromDate={App.HebrewFromDate}
          />
        ) : null;
      case 'card':
        return (
          <CardView
            t={t}
            card={openCard}
            onEdit={(c) => {
              setEditedCard(editableCopy(c));
              setView('form');
            }}
            onDelete={(id) => void deleteCard(id)}
            onExportPDF={(id) => void exportCardPDF(id)}
            onFreeze={(id) => void setOpenStatus(id, true)}
            onUnfreeze={(id) => void setOpenStatus(id, false)}
            suggestions={{
              suggestions,
              options: suggestOptions,
              selectedId,
              onOptionsChange: (o, reload) => {
                setSuggestOptions(o);
                if (reload) void reloadSuggestions(o);
              },
              onReload: () => void reloadSuggestions(),
              onSelect: setSelectedId,
              onCompare: (id) => void compareWith(id),
              onManageMeetings: (id) => void manageMeetings(id),
              onReject: setRejectFor,
              onUnreject: (id) => void unreject(id),
            }}
          />
        );
      case 'compare':
        return (
          <CompareView
            t={t}
            comparison={comparison}
            onBack={() => setView('card')}
            onExportPDF={(a, b) => void exportComparePDF(a, b)}
            onManageMeetings={(id) => void manageMeetings(id)}
            onReject={setRejectFor}
          />
        );
      case 'meetings':
        return (
          <MeetingsView
            key={openPair?.pair.id ?? 0}
            t={t}
            open={openPair}
            onBack={() => setView('card')}
            onSaveMeeting={saveMeeting}
            onDeleteMeeting={(id) => void deleteMeeting(id)}
            onInterested={() => void markInterested()}
            onDrop={() => void endPair(true)}
            onDeletePair={() => void endPair(false)}
          />
        );
      case 'active':
        return <ActiveMatchesView t={t} pairs={activePairs} names={activeNames} onOpen={(id) => void openPairById(id)} />;
    }
  };

  const navClass = (on: boolean) => (on ? 'nav-btn active' : 'nav-btn');

  return (
    <div className="app">
      <header className="app-header">
        <div className="brand">
          <img src={appIcon} alt="" width={28} height={28} />
          <span className="app-name">{t('App name')}</span>
          {version ? <span className="version">v{version}</span> : null}
        </div>
        <span className="separator" />
        <nav className="nav">
          <button type="button" className={navClass(view === 'search')} onClick={openSearch}>
            <Search size={16} /> {t('Search')}
          </button>
          <button type="button" className={navClass(view === 'form' && !editedCard?.id)} onClick={openNewCard}>
            <UserPlus size={16} /> {t('New card')}
          </button>
          <button type="button" className={navClass(view === 'active')} onClick={() => void openActive()}>
            <HeartHandshake size={16} /> {t('Active matches')}
          </button>
        </nav>
        <div className="header-end">
          <HelpMenu
            t={t}
            icon={appIcon}
            maker={{ siteUrl: deployment.makerSiteUrl, siteLabel: deployment.makerSiteLabel, phone: deployment.makerPhone }}
            onOpenSite={(url) => void App.OpenExternalURL(url).catch(() => {})}
          />
          <button type="button" className="btn ghost icon" title={t('General Settings')} aria-label={t('General Settings')} onClick={openSettings}>
            <Gear size={18} />
          </button>
        </div>
      </header>
      <main className="app-main">
        {error ? (
          <div className="error-strip" role="alert">
            {/* Known refusals in the interface's language; names inside keep their direction. */}
            <span className="error-text" dir="auto">
              {translateRefusal(error, t)}
            </span>
            <button type="button" className="error-close" aria-label={t('Dismiss')} onClick={() => setError('')}>
              ×
            </button>
          </div>
        ) : null}
        {body()}
      </main>
      <AdBanner />
      {rejectFor ? (
        <RejectDialog key={rejectFor} t={t} reasons={REJECTION_REASONS} onConfirm={confirmReject} onCancel={() => setRejectFor(0)} />
      ) : null}
      {settingsOpen ? (
        <SettingsDialog
          t={t}
          values={dialog}
          onChange={setDialog}
          onPreviewTheme={applyThemeToDocument}
          onSave={() => void saveSettings()}
          onCancel={() => setSettingsOpen(false)}
          syncUrl={syncUrl}
          syncing={syncing}
          syncLine={syncLine}
          onSyncNow={() => void runSync()}
        />
      ) : null}
    </div>
  );
}

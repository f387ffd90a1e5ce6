import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { CalendarDays, ChartColumn, HeartHandshake, Search, Settings as Gear, UserPlus } from 'lucide-react';
import { App, errorText, guardClose, setWindowDirection, setWindowTheme, type DatabaseStatus } from './backend';
import { makeT, normalizeLanguage, type Language } from './i18n';
import { BackendText } from './components/BackendText';
import { localStore, readSettings, resolveTheme, writeSettings, type StartView, type Theme } from './settings';
import { AdBanner } from './components/AdBanner';
import { useBackupNotice } from './backup/useBackupNotice';
import { UnusableData } from './backup/UnusableData';
import { HelpMenu } from './components/HelpMenu';
import { RejectDialog } from './components/RejectDialog';
import { SettingsDialog, type SettingsValues } from './components/SettingsDialog';
import type { Nav, ViewName } from './views/nav';
import { SearchView } from './views/search/SearchView';
import { useSearch } from './views/search/useSearch';
import { CardEditor } from './views/card-editor/CardEditor';
import { CardView } from './views/card/CardView';
import { openExported, useCard } from './views/card/useCard';
import { ExportNotice } from './components/ExportNotice';
import { ConfirmHost } from './components/ConfirmDialog';
import { REJECTION_REASONS, rejectionReasonLabel } from './views/card/suggestions';
import { useMatching, type MatchingStore } from './views/matching/useMatching';
import { CompareView } from './views/compare/CompareView';
import { MeetingsView } from './views/meetings/MeetingsView';
import { useMeetings } from './views/meetings/useMeetings';
import { ActiveMatchesView } from './views/active/ActiveMatchesView';
import { useSync } from './sync/useSync';
import { TodayView } from './views/today/TodayView';
import { useToday } from './views/today/useToday';
import { DashboardView } from './views/dashboard/DashboardView';
import appIcon from './assets/icon.svg';
import { deployment } from './deployment';
import { systemPrefersLight, watchSystemTheme } from './systemTheme';


function applyLanguageToDocument(lang: Language) {
  const dir = lang === 'en' ? 'ltr' : 'rtl';
  const root = document.documentElement;
  root.lang = lang;
  root.dir = dir;
  root.dataset.dir = dir;
  root.classList.remove('rtl', 'ltr');
  root.classList.add(dir);
  document.body.dir = dir;
  setWindowDirection(dir);
}

function applyThemeToDocument(theme: Theme) {
  const resolved = resolveTheme(theme, systemPrefersLight());
  const root = document.documentElement;
  root.classList.remove('light', 'dark');
  root.classList.add(resolved);
  setWindowTheme(resolved).catch(() => {});
}

/**
 * A change of view puts the focus on the new view's heading, so that the keyboard and a screen
 * reader start from its top instead of the page's. A view that loads its data first gets its
 * heading a moment later; the focus waits for it unless the user has moved it meanwhile.
 */
function useFocusOnViewChange(view: ViewName) {
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const started = document.activeElement;
    let frame = 0;
    const deadline = performance.now() + 1500;
    const tryFocus = () => {
      const moved = document.activeElement !== started && document.activeElement !== document.body;
      if (moved || document.querySelector('.modal')) return;
      const heading = document.querySelector<HTMLElement>('.app-main h1');
      if (heading) {
        heading.tabIndex = -1;
        heading.focus();
      } else if (performance.now() < deadline) frame = requestAnimationFrame(tryFocus);
    };
    frame = requestAnimationFrame(tryFocus);
    return () => cancelAnimationFrame(frame);
  }, [view]);
}

export function AppShell() {
  const [view, setViewRaw] = useState<ViewName>('search');
  const [error, setError] = useState('');
  const [language, setLanguage] = useState<Language>('he');
  const [theme, setTheme] = useState<Theme>('dark');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [startView, setStartView] = useState<StartView>('search');
  const [dialog, setDialog] = useState<SettingsValues>({
    language: 'he',
    theme: 'dark',
    syncEnabled: true,
    syncKey: '',
    startView: 'search',
    waitingDays: 14,
  });
  const [version, setVersion] = useState('');
  // When the cards could not be opened, the page is the explanation and its restore.
  const [dataStatus, setDataStatus] = useState<DatabaseStatus | null>(null);

  const t = useMemo(() => makeT(language), [language]);
  const themeRef = useRef(theme);
  themeRef.current = theme;
  const viewRef = useRef(view);
  viewRef.current = view;
  // Whether the editor may be left; the card store answers, asking the user when work is unsaved.
  const mayLeaveEditor = useRef<() => boolean | Promise<boolean>>(() => true);

  const nav = useMemo<Nav>(
    () => ({
      show(v) {
        const switchTo = () => {
          viewRef.current = v;
          setViewRaw(v);
          setError('');
        };
        const may = viewRef.current === 'form' && v !== 'form' ? mayLeaveEditor.current() : true;
        if (may === true) switchTo();
        else if (may !== false) void may.then((yes) => yes && switchTo());
      },
      leaveEditor: async () => viewRef.current !== 'form' || (await mayLeaveEditor.current()),
      current: () => viewRef.current,
      fail: (err) => setError(errorText(err)),
      clearError: () => setError(''),
    }),
    [],
  );

  const search = useSearch(nav);
  // The card store reaches the suggestions only from handlers, after both exist.
  const matchingRef = useRef<MatchingStore | null>(null);
  const card = useCard(nav, t, search, () => matchingRef.current!);
  mayLeaveEditor.current = card.mayLeave;
  const matching = useMatching(nav, search, card);
  matchingRef.current = matching;
  const meetings = useMeetings(nav, t, search, card, matching);
  const sync = useSync(nav, t, search, card, matching);
  const today = useToday(nav);

  const applyLanguage = useCallback((lang: Language) => {
    setLanguage(lang);
    applyLanguageToDocument(lang);
  }, []);

  const applyTheme = useCallback((th: Theme) => {
    setTheme(th);
    applyThemeToDocument(th);
  }, []);

  useEffect(() => {
    const stored = readSettings(localStore());
    applyLanguage(normalizeLanguage(stored.language));
    applyTheme(stored.theme ?? 'dark');
    setStartView(stored.startView ?? 'search');
    App.DatabaseStatus()
      .then(setDataStatus)
      .catch(() => {});
    void search.loadFieldOptions();
    void search.run();
    if (stored.startView === 'today') void today.open();
    void sync.run();
    App.AppInfo()
      .then((info) => setVersion(info?.version ?? ''))
      .catch(() => {});
    return sync.startTimer();
    // Start-up runs once, when the shell is mounted.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // "System" follows the system while the program runs, not only when it starts.
  useEffect(
    () =>
      watchSystemTheme(() => {
        if (themeRef.current === 'system') applyThemeToDocument('system');
      }),
    [],
  );

  useFocusOnViewChange(view);

  // Closing the window asks first while the editor holds unsaved work.
  const guarding = view === 'form' && card.unsaved;
  useEffect(
    () =>
      guardClose(guarding, () => {
        void Promise.resolve(card.mayLeave()).then((yes) => {
          if (yes) void App.QuitApp();
        });
      }),
    // card.mayLeave reads the store's refs, so the first one stays right.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [guarding],
  );

  const exportNotice = (path: string, dismiss: () => void, kind: 'pdf' | 'calendar' = 'pdf') =>
    path ? <ExportNotice t={t} kind={kind} path={path} onOpen={(p) => void openExported(nav, p)} onDismiss={dismiss} /> : null;

  useBackupNotice(setError);

  // After a restore nothing shown before can be trusted: close the cards and show the search
  // again; the other views load their data afresh when they are opened.
  const reloadAfterRestore = () => {
    card.setOpen(null);
    card.setEdited(null);
    nav.show('search');
    void search.loadFieldOptions();
    void search.run();
  };

  const openSearch = () => {
    nav.show('search');
    void search.run({ byUser: true });
  };

  const openSettings = () => {
    setDialog({ language, theme, syncEnabled: true, syncKey: '', startView, waitingDays: today.today?.waitingDays ?? 14 });
    setSettingsOpen(true);
    App.TodaySettings()
      .then((s) => setDialog((d) => ({ ...d, waitingDays: s.waitingDays })))
      .catch(() => {});
    sync
      .loadSettings()
      .then((enabled) => setDialog((d) => ({ ...d, syncEnabled: enabled })))
      .catch(() => {});
  };

  const saveSettings = async () => {
    applyLanguage(dialog.language);
    applyTheme(dialog.theme);
    setStartView(dialog.startView);
    writeSettings(localStore(), { language: dialog.language, theme: dialog.theme, startView: dialog.startView });
    try {
      await sync.saveSettings(dialog.syncEnabled, dialog.syncKey);
      // A new key is tried at once, so a wrong one is known while it is still in mind.
      if (dialog.syncKey.trim() && dialog.syncEnabled) void sync.run();
      await App.SaveTodaySettings(dialog.waitingDays);
    } catch (err) {
      nav.fail(err);
    }
    if (viewRef.current === 'today') void today.load();
    setSettingsOpen(false);
  };

  const body = () => {
    switch (view) {
      case 'search':
        return (
          <SearchView
            t={t}
            filter={search.form}
            onFilterChange={search.setForm}
            pager={search.pager}
            version={search.version}
            sort={search.sort}
            onSort={search.setSort}
            fieldOptions={search.fieldOptions}
            onSearch={() => void search.run({ byUser: true })}
            onOpen={(id) => void matching.openCard(id)}
            onDelete={(id) => void card.remove(id)}
            emptyFile={search.emptyFile}
            onNewCard={card.startNew}
            onFail={(err) => nav.fail(err)}
          />
        );
      case 'form':
        return card.edited ? (
          <CardEditor
            key={card.edited.id}
            t={t}
            card={card.edited}
            fieldOptions={search.fieldOptions}
            onChange={card.setEdited}
            onSave={card.save}
            onCancel={card.cancelEdit}
            onFreeze={(id) => card.setEditedStatus(id, true)}
            onUnfreeze={(id) => card.setEditedStatus(id, false)}
            onAddPhotos={card.addPhotos}
            uploads={card.uploads}
            onDeletePhoto={card.deletePhoto}
            onDelete={card.remove}
            hebrewFromDate={App.HebrewFromDate}
            findDuplicates={App.FindDuplicates}
            onOpenCard={(id) => void matching.openCard(id)}
            invalidFields={card.invalidFields}
            onValidity={card.markInvalid}
            changedElsewhere={card.changedElsewhere}
          />
        ) : null;
      case 'card':
        return (
          <CardView
            t={t}
            card={card.open}
            onEdit={card.startEdit}
            onDelete={card.remove}
            onExportPDF={card.exportPDF}
            onFreeze={(id) => card.setOpenStatus(id, true)}
            onUnfreeze={(id) => card.setOpenStatus(id, false)}
            exportNotice={exportNotice(card.exported, card.dismissExport)}
            suggestions={{
              suggestions: matching.suggestions,
              options: matching.options,
              selectedId: matching.selectedId,
              onOptionsChange: matching.changeOptions,
              onReload: () => matching.reloadSuggestions(),
              onSelect: matching.setSelectedId,
              onCompare: matching.compareWith,
              onManageMeetings: meetings.manage,
              onReject: matching.setRejectFor,
              onUnreject: matching.unreject,
            }}
          />
        );
      case 'compare':
        return (
          <CompareView
            t={t}
            comparison={matching.comparison}
            onBack={() => nav.show('card')}
            onExportPDF={matching.exportComparePDF}
            onManageMeetings={meetings.manage}
            onReject={matching.setRejectFor}
            exportNotice={exportNotice(matching.exported, matching.dismissExport)}
          />
        );
      case 'meetings':
        return (
          <MeetingsView
            key={meetings.openPair?.pair.id ?? 0}
            t={t}
            open={meetings.openPair}
            onBack={meetings.back}
            onSaveMeeting={meetings.saveMeeting}
            onDeleteMeeting={meetings.deleteMeeting}
            onInterested={meetings.markInterested}
            onDrop={() => meetings.endPair(true)}
            onDeletePair={() => meetings.endPair(false)}
            onAddToCalendar={today.addToCalendar}
            exportNotice={exportNotice(today.exported, today.dismissExport, 'calendar')}
          />
        );
      case 'today':
        return (
          <TodayView
            t={t}
            today={today.today}
            range={today.range}
            onRangeChange={today.setRange}
            onReload={today.load}
            onOpenPair={(id) => void meetings.openPairById(id)}
            onOpenCard={(id) => void matching.openCard(id)}
            onMarkSeen={today.markSeen}
            onExportRange={today.exportRange}
            onAddToCalendar={today.addToCalendar}
            exportNotice={exportNotice(today.exported, today.dismissExport, 'calendar')}
          />
        );
      case 'dashboard':
        return <DashboardView t={t} nav={nav} theme={theme} />;
      case 'active':
        return (
          <ActiveMatchesView
            t={t}
            pairs={meetings.activePairs}
            names={meetings.activeNames}
            onOpen={(id) => void meetings.openPairById(id)}
          />
        );
    }
  };

  const navClass = (on: boolean) => (on ? 'nav-btn active' : 'nav-btn');

  if (dataStatus && !dataStatus.ok) {
    return (
      <UnusableData
        t={t}
        language={language}
        status={dataStatus}
        onLanguage={(lang) => {
          applyLanguage(lang);
          writeSettings(localStore(), { language: lang, theme, startView });
        }}
      />
    );
  }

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
          <button type="button" className={navClass(view === 'form' && !card.edited?.id)} onClick={card.startNew}>
            <UserPlus size={16} /> {t('New card')}
          </button>
          <button type="button" className={navClass(view === 'active')} onClick={() => void meetings.openActive()}>
            <HeartHandshake size={16} /> {t('Active matches')}
          </button>
          <button type="button" className={navClass(view === 'today')} onClick={() => void today.open()}>
            <CalendarDays size={16} /> {t('Today')}
          </button>
          <button type="button" className={navClass(view === 'dashboard')} onClick={() => nav.show('dashboard')}>
            <ChartColumn size={16} /> {t('Dashboard')}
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
            <span className="error-text">
              <BackendText key={error} t={t} message={error} />
            </span>
            <button type="button" className="error-close" aria-label={t('Dismiss')} onClick={nav.clearError}>
              ×
            </button>
          </div>
        ) : null}
        {body()}
      </main>
      <AdBanner />
      {matching.rejectFor ? (
        <RejectDialog
          key={matching.rejectFor}
          t={t}
          reasons={REJECTION_REASONS}
          reasonLabel={(r) => rejectionReasonLabel(r, t)}
          onConfirm={matching.confirmReject}
          onCancel={() => matching.setRejectFor(0)}
        />
      ) : null}
      {settingsOpen ? (
        <SettingsDialog
          t={t}
          values={dialog}
          onChange={setDialog}
          onPreviewTheme={applyThemeToDocument}
          onSave={() => void saveSettings()}
          onCancel={() => setSettingsOpen(false)}
          syncUrl={sync.url}
          syncing={sync.syncing}
          syncLine={sync.line}
          onSyncNow={() => void sync.run()}
          language={language}
          onRestored={reloadAfterRestore}
        />
      ) : null}
      <ConfirmHost t={t} />
    </div>
  );
}

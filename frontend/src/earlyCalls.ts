import { App } from './backend';
import { askEarly } from './backend/bridge';
import { localStore, readSettings } from './settings';
import { emptySearchForm, toSearchFilter } from './views/search/filter';
import { PAGE_SIZE } from './views/search/pager';
import { FIRST_SORT, searchPages } from './views/search/request';

/**
 * Asks for what the shell shows first — whether the cards could be opened, the first page of the
 * list, the option lists, the start view's data — before the page's script has loaded, so that
 * the program works on them meanwhile. The shell's own calls then take these answers.
 */
export function askStartCalls(): void {
  const startView = readSettings(localStore()).startView;
  askEarly(() => {
    void App.DatabaseStatus();
    void App.ListFieldOptions();
    void searchPages(toSearchFilter(emptySearchForm), FIRST_SORT)(0, PAGE_SIZE, true);
    if (startView === 'today') void App.Today();
    void App.AppInfo();
  });
}

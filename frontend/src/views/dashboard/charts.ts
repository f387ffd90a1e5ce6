import {
  BarController,
  BarElement,
  CategoryScale,
  Chart,
  Legend,
  LinearScale,
  LineController,
  LineElement,
  PointElement,
  Tooltip,
  type ChartConfiguration,
} from 'chart.js';
import type { AgeGroup, DashboardResult, MonthCounts } from '../../backend';

// Only the parts the dashboard draws, so the rest of the library stays out of the page.
Chart.register(BarController, BarElement, CategoryScale, LinearScale, LineController, LineElement, PointElement, Legend, Tooltip);

/** The theme's colours as the style sheet defines them at the moment of drawing. */
export interface Palette {
  text: string;
  muted: string;
  grid: string;
  series: string[];
}

export function readPalette(root: HTMLElement): Palette {
  const style = getComputedStyle(root);
  const v = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    text: v('--text', '#e2e8f0'),
    muted: v('--muted', '#94a3b8'),
    grid: v('--border', '#1f2937'),
    series: [v('--accent', '#06b6d4'), v('--st-engaged', '#4ade80'), v('--st-rejected', '#fb7185'), v('--st-meetings', '#facc15')],
  };
}

/** "2025-03" as "03/2025", day-first like every date of the interface. */
export function monthLabel(month: string): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month);
  return m ? `${m[2]}/${m[1]}` : month;
}

export function ageLabel(g: AgeGroup): string {
  return g.to === null ? `${g.from}+` : `${g.from}–${g.to}`;
}

export interface Series {
  label: string;
  values: number[];
}

/**
 * A bar (or line) chart of labelled series. Right to left, the first category stands at the
 * right and legends and tooltips read from the right, as the page around them does.
 */
export function barChart(
  labels: string[],
  series: Series[],
  palette: Palette,
  rtl: boolean,
  kind: 'bar' | 'line' = 'bar',
): ChartConfiguration<'bar' | 'line'> {
  return {
    type: kind,
    data: {
      labels,
      datasets: series.map((s, i) => ({
        label: s.label,
        data: s.values,
        backgroundColor: palette.series[i % palette.series.length],
        borderColor: palette.series[i % palette.series.length],
        borderWidth: kind === 'line' ? 2 : 0,
      })),
    },
    options: {
      // Drawn once, at once: no animation to wait for.
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      locale: rtl ? 'he-IL' : 'en-GB',
      scales: {
        x: { reverse: rtl, ticks: { color: palette.muted }, grid: { color: palette.grid } },
        y: { position: rtl ? 'right' : 'left', beginAtZero: true, ticks: { color: palette.muted, precision: 0 }, grid: { color: palette.grid } },
      },
      plugins: {
        legend: { display: series.length > 1, rtl, textDirection: rtl ? 'rtl' : 'ltr', labels: { color: palette.text } },
        tooltip: { rtl, textDirection: rtl ? 'rtl' : 'ltr' },
      },
    },
  };
}

/** Tab-separated rows, as a spreadsheet takes them from the clipboard. */
export function tableText(head: string[], rows: Array<Array<string | number>>): string {
  return [head, ...rows].map((r) => r.join('\t')).join('\n');
}

/** The dashboard's statuses in a fixed order first, then any other stored word. */
export function statusRows(byStatus: DashboardResult['byStatus']): Array<[string, number]> {
  const order = ['active', 'in_meetings', 'engaged', 'frozen', 'married'];
  const known = order.filter((s) => s in byStatus).map((s): [string, number] => [s, byStatus[s]]);
  const other = Object.keys(byStatus)
    .filter((s) => !order.includes(s))
    .sort()
    .map((s): [string, number] => [s, byStatus[s]]);
  return [...known, ...other];
}

export function monthSeries(months: MonthCounts[], pick: Array<keyof Omit<MonthCounts, 'month'>>, labels: string[]): Series[] {
  return pick.map((key, i) => ({ label: labels[i], values: months.map((m) => m[key]) }));
}

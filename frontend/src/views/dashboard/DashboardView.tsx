import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Chart, type ChartConfiguration } from 'chart.js';
import { Copy, RefreshCw } from 'lucide-react';
import { App, type DashboardResult } from '../../backend';
import type { Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { statusLabelKey } from '../../components/status';
import type { Nav } from '../nav';
import { ageLabel, barChart, monthLabel, monthSeries, readPalette, statusRows, tableText, type Palette } from './charts';

interface Props {
  t: Translate;
  nav: Nav;
  /** The theme in force; the charts are drawn again in its colours when it changes. */
  theme: string;
}

function ChartCanvas({ config, label }: { config: ChartConfiguration<'bar' | 'line'>; label: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (!canvas.current) return;
    const chart = new Chart(canvas.current, config);
    return () => chart.destroy();
  }, [config]);
  // The table beside the chart carries the numbers; the picture is named for what it shows.
  return (
    <div className="chart-box">
      <canvas ref={canvas} role="img" aria-label={label} />
    </div>
  );
}

function ChartPanel(props: { t: Translate; title: string; config: ChartConfiguration<'bar' | 'line'>; head: string[]; rows: Array<Array<string | number>> }) {
  const { t, title, head, rows } = props;
  const copy = () => navigator.clipboard?.writeText(tableText(head, rows)).catch(() => {});
  return (
    <section className="panel chart-panel">
      <h2>{title}</h2>
      <div className="chart-pair">
        <ChartCanvas config={props.config} label={title} />
        <div className="chart-table">
          <table className="data-table numbers-table">
            <caption className="visually-hidden">{title}</caption>
            <thead>
              <tr>
                {head.map((h) => (
                  <th key={h} scope="col">{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={String(r[0])}>
                  {r.map((cell, i) => (i === 0 ? <th key={i} scope="row">{cell}</th> : <td key={i} className="c-num">{cell}</td>))}
                </tr>
              ))}
            </tbody>
          </table>
          <button type="button" className="btn small" onClick={() => void copy()}>
            <Copy size={14} /> {t('Copy table')}
          </button>
        </div>
      </div>
    </section>
  );
}

function charts(t: Translate, d: DashboardResult, palette: Palette, rtl: boolean) {
  const statuses = statusRows(d.byStatus);
  const months = d.perMonth.map((m) => monthLabel(m.month));
  const pairLabels = [t('Pairs started'), t('Weddings set'), t('Pairs ended')];
  const ages = d.ageGroups.map(ageLabel);
  const agePalette = { ...palette, series: [palette.series[0], palette.series[2]] };
  const meetingPalette = { ...palette, series: [palette.series[3]] };
  return [
    {
      title: t('Cards by status'),
      config: barChart(statuses.map(([s]) => t(statusLabelKey(s))), [{ label: t('Cards'), values: statuses.map(([, n]) => n) }], palette, rtl),
      head: [t('Status'), t('Cards')],
      rows: statuses.map(([s, n]) => [t(statusLabelKey(s)), n]),
    },
    {
      title: t('Matches per month'),
      config: barChart(months, monthSeries(d.perMonth, ['started', 'weddings', 'ended'], pairLabels), palette, rtl),
      head: [t('Month'), ...pairLabels],
      rows: d.perMonth.map((m, i) => [months[i], m.started, m.weddings, m.ended]),
    },
    {
      title: t('Meetings per month'),
      config: barChart(months, monthSeries(d.perMonth, ['meetings'], [t('Meetings')]), meetingPalette, rtl, 'line'),
      head: [t('Month'), t('Meetings')],
      rows: d.perMonth.map((m, i) => [months[i], m.meetings]),
    },
    {
      title: t('Ages of active cards'),
      config: barChart(
        ages,
        [
          { label: t('Male'), values: d.ageGroups.map((g) => g.male) },
          { label: t('Female'), values: d.ageGroups.map((g) => g.female) },
        ],
        agePalette,
        rtl,
      ),
      head: [t('Age'), t('Male'), t('Female')],
      rows: d.ageGroups.map((g, i) => [ages[i], g.male, g.female]),
    },
  ];
}

/** The card file in numbers: each chart with its figures beside it. */
export function DashboardView({ t, nav, theme }: Props) {
  const [data, setData] = useState<DashboardResult | null>(null);
  const load = async () => {
    try {
      setData(await App.Dashboard());
    } catch (err) {
      nav.fail(err);
    }
  };
  useEffect(() => {
    void load();
    // Loaded when the view opens; "Refresh" loads again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const rtl = t.lang !== 'en';
  const panels = useMemo(
    () => (data ? charts(t, data, readPalette(document.documentElement), rtl) : []),
    // The palette is read again when the theme changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [data, t, rtl, theme],
  );
  let average: ReactNode = '—';
  if (data && data.avgDaysToWedding !== null) average = data.avgDaysToWedding.toFixed(1);
  return (
    <div className="view dashboard-view">
      <div className="today-top">
        <h1>{t('Dashboard')}</h1>
        <AsyncButton className="btn" icon={<RefreshCw size={16} />} onRun={load}>
          {t('Refresh')}
        </AsyncButton>
      </div>
      {!data ? <div className="muted">{t('Loading…')}</div> : (
        <>
          <section className="panel stat-panel">
            <h2>{t('From a first meeting to a wedding')}</h2>
            <div className="stat-figure">
              <span className="stat-number">{average}</span> <span className="muted">{t('days on average')}</span>
            </div>
          </section>
          <div className="dashboard-grid">
            {panels.map((p) => (
              <ChartPanel key={p.title} t={t} title={p.title} config={p.config} head={p.head} rows={p.rows} />
            ))}
          </div>
        </>
      )}
    </div>
  );
}

import type { ReactNode } from 'react';
import { CalendarPlus, CalendarRange, Eye, RefreshCw } from 'lucide-react';
import type { TodayResult } from '../../backend';
import { countText, fill, type Translate } from '../../i18n';
import { AsyncButton } from '../../components/AsyncButton';
import { DateInput } from '../../components/DateInput';
import { formatLocalDateTime, isoToDisplay } from '../../components/dates';
import { rowKeys } from '../../components/rowKeys';
import { genderLabelKey } from '../../components/status';
import { byDay } from './today';

interface Props {
  t: Translate;
  today: TodayResult | null;
  range: { from: string; to: string };
  onRangeChange: (range: { from: string; to: string }) => void;
  onReload: () => Promise<void>;
  onOpenPair: (pairId: number) => void;
  onOpenCard: (id: number) => void;
  onMarkSeen: () => Promise<void>;
  onExportRange: () => Promise<void>;
  onAddToCalendar: (meetingId: number) => Promise<void>;
  exportNotice: ReactNode;
}

function timeOf(stored: string): string {
  const d = new Date(stored);
  return Number.isNaN(d.getTime()) ? stored : formatLocalDateTime(d).slice(11);
}

function Section({ title, count, children }: { title: string; count?: string; children: ReactNode }) {
  return (
    <section className="panel today-section">
      <h2>
        {title}
        {count ? <span className="today-count">{count}</span> : null}
      </h2>
      {children}
    </section>
  );
}

/** What the matchmaker's day holds: meetings, pairs and cards that wait for her, birthdays. */
export function TodayView(props: Props) {
  const { t, today } = props;
  if (!today) return <div className="view muted">{t('Loading…')}</div>;
  const more = (shown: number, total: number) => (total > shown ? fill(t('today.shown_of'), { shown, total }) : undefined);
  return (
    <div className="view today-view">
      <div className="today-top">
        <h1>{t('Today')}</h1>
        <AsyncButton className="btn" icon={<RefreshCw size={16} />} onRun={props.onReload}>
          {t('Refresh')}
        </AsyncButton>
      </div>
      {props.exportNotice}
      <div className="today-grid">
        <Section title={t('Meetings this week')} count={countText(t, 'meetings', today.meetings.length)}>
          {today.meetings.length === 0 ? <div className="muted">{t('No meetings this week')}</div> : null}
          {byDay(today.meetings).map((group) => (
            <div key={group.day} className="today-day">
              <h3>{isoToDisplay(group.day)}</h3>
              <table className="data-table today-table">
                <tbody>
                  {group.meetings.map((m) => (
                    <tr key={m.id} className="row" tabIndex={0} onClick={() => props.onOpenPair(m.pairId)} onKeyDown={rowKeys(() => props.onOpenPair(m.pairId))}>
                      <td className="c-time" dir="ltr">{timeOf(m.startAt)}</td>
                      <td>
                        <span className="meeting-dot" style={{ background: m.color || '#3b82f6' }} aria-hidden="true" />
                        <bdi>{m.nameA}</bdi> ↔ <bdi>{m.nameB}</bdi>
                        {m.title ? (
                          <span className="muted">
                            {' · '}
                            <bdi>{m.title}</bdi>
                          </span>
                        ) : null}
                      </td>
                      <td className="c-actions" onClick={(e) => e.stopPropagation()}>
                        <AsyncButton className="btn small" tabIndex={-1} icon={<CalendarPlus size={14} />} onRun={() => props.onAddToCalendar(m.id)}>
                          {t('Add to calendar')}
                        </AsyncButton>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          ))}
          <div className="today-export">
            <label className="field">
              <span>{t('From date')}</span>
              <DateInput name="calendarFrom" invalidText={fill(t('field.invalid_date'), { format: t('Date format') })} label={t('From date')} placeholder={t('Date format')} value={props.range.from} onChange={(from) => props.onRangeChange({ ...props.range, from })} />
            </label>
            <label className="field">
              <span>{t('To date')}</span>
              <DateInput name="calendarTo" invalidText={fill(t('field.invalid_date'), { format: t('Date format') })} label={t('To date')} placeholder={t('Date format')} value={props.range.to} onChange={(to) => props.onRangeChange({ ...props.range, to })} />
            </label>
            <AsyncButton className="btn" icon={<CalendarRange size={16} />} onRun={props.onExportRange}>
              {t('Export meetings')}
            </AsyncButton>
          </div>
        </Section>

        <Section title={t('Waiting for you')} count={more(today.waiting.length, today.totals.waiting)}>
          <div className="muted">{fill(t('today.waiting_hint'), { n: today.waitingDays })}</div>
          {today.waiting.length === 0 ? <div className="muted">{t('Nothing is waiting')}</div> : (
            <table className="data-table today-table">
              <tbody>
                {today.waiting.map((w) => (
                  <tr key={w.pairId} className="row" tabIndex={0} onClick={() => props.onOpenPair(w.pairId)} onKeyDown={rowKeys(() => props.onOpenPair(w.pairId))}>
                    <td>
                      <bdi>{w.nameA}</bdi> ↔ <bdi>{w.nameB}</bdi>
                    </td>
                    <td className="c-num">{countText(t, 'days', w.days)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </Section>

        <Section title={t('Never in a match')} count={more(today.neverPaired.length, today.totals.neverPaired)}>
          {today.neverPaired.length === 0 ? <div className="muted">{t('Every active card has had a match')}</div> : (
            <table className="data-table today-table">
              <thead>
                <tr>
                  <th>{t('Name')}</th>
                  <th>{t('Waiting')}</th>
                  <th>{t('Best suggestion')}</th>
                </tr>
              </thead>
              <tbody>
                {today.neverPaired.map((c) => (
                  <tr key={c.id} className="row" tabIndex={0} onClick={() => props.onOpenCard(c.id)} onKeyDown={rowKeys(() => props.onOpenCard(c.id))}>
                    <td>
                      <bdi>{c.name}</bdi> <span className="muted">{t(genderLabelKey(c.gender))}</span>
                    </td>
                    <td className="c-num">{countText(t, 'days', c.waitingDays)}</td>
                    <td className="c-num">{c.bestScore === undefined ? '—' : `${c.bestScore}%`}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </Section>

        <Section title={t('New from the site')} count={more(today.newFromSite.length, today.totals.newFromSite)}>
          {today.pendingPushes !== undefined ? (
            <div className="muted">{fill(t('today.pending_pushes'), { n: today.pendingPushes })}</div>
          ) : null}
          {today.newFromSite.length === 0 ? <div className="muted">{t('No new cards from the site')}</div> : (
            <>
              <table className="data-table today-table">
                <tbody>
                  {today.newFromSite.map((c) => (
                    <tr key={c.id} className="row" tabIndex={0} onClick={() => props.onOpenCard(c.id)} onKeyDown={rowKeys(() => props.onOpenCard(c.id))}>
                      <td>
                        <bdi>{c.name}</bdi>
                      </td>
                      <td className="c-time" dir="ltr">{formatLocalDateTime(new Date(c.createdAt))}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
              <AsyncButton className="btn small" icon={<Eye size={14} />} onRun={props.onMarkSeen}>
                {t('Mark as seen')}
              </AsyncButton>
            </>
          )}
        </Section>

        <Section title={t('Hebrew birthdays this week')}>
          {today.birthdays.length === 0 ? <div className="muted">{t('No birthdays this week')}</div> : (
            <table className="data-table today-table">
              <tbody>
                {today.birthdays.map((b) => (
                  <tr key={`${b.id}-${b.date}`} className="row" tabIndex={0} onClick={() => props.onOpenCard(b.id)} onKeyDown={rowKeys(() => props.onOpenCard(b.id))}>
                    <td>
                      <bdi>{b.name}</bdi>
                    </td>
                    <td lang="he" dir="rtl">{b.hebrewLabel}</td>
                    <td className="c-time" dir="ltr">{isoToDisplay(b.date)}</td>
                    <td className="c-num">{fill(t('today.turns'), { n: b.age })}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </Section>
      </div>
    </div>
  );
}

import { useEffect, useRef, useState } from 'react';
import { BookOpen, CircleHelp, FileText, Globe, Info } from 'lucide-react';
import type { Translate } from '../i18n';
import { Modal } from './Modal';

type Dialog = 'about' | 'help' | 'license' | null;

/** The maker's site and phone, as the build was configured. */
export interface MakerContact {
  siteUrl: string;
  siteLabel: string;
  phone: string;
}

interface Props {
  t: Translate;
  icon: string;
  maker: MakerContact;
  onOpenSite: (url: string) => void;
}

// Each help section has a title, a paragraph and this many list items.
const HELP_SECTIONS: Array<{ n: number; items: number; ordered?: boolean }> = [
  { n: 1, items: 4, ordered: true },
  { n: 2, items: 5 },
  { n: 3, items: 5 },
  { n: 4, items: 3 },
  { n: 5, items: 0 },
  { n: 6, items: 3 },
  { n: 7, items: 0 },
  { n: 8, items: 0 },
];

export function HelpMenu({ t, icon, maker, onOpenSite }: Props) {
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const choose = (d: Dialog) => {
    setOpen(false);
    setDialog(d);
  };
  const close = () => setDialog(null);
  const notice = (
    <div className="shabbat" role="note">
      <strong>{t('shabbat.label')}</strong>
      <div>{t('shabbat.notice')}</div>
    </div>
  );
  const closeX = (
    <button type="button" className="modal-x" aria-label={t('Close')} onClick={close}>
      ×
    </button>
  );
  const closeButton = (
    <button type="button" className="btn" onClick={close}>
      {t('Close')}
    </button>
  );
  const siteButton = (primary: boolean) => (
    <button type="button" className={primary ? 'btn primary' : 'btn'} onClick={() => onOpenSite(maker.siteUrl)}>
      <Globe size={16} /> {maker.siteLabel}
    </button>
  );
  const contact = [maker.siteLabel, maker.phone].filter(Boolean).join(' · ');

  return (
    <div className="help-menu" ref={box}>
      <button type="button" className="btn ghost" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        <CircleHelp size={16} /> {t('Help')}
      </button>
      {open ? (
        <div className="menu" role="menu">
          <button type="button" role="menuitem" onClick={() => choose('about')}>
            <Info size={14} /> {t('About')}
          </button>
          <button type="button" role="menuitem" onClick={() => choose('help')}>
            <BookOpen size={14} /> {t('Help guide')}
          </button>
          <button type="button" role="menuitem" onClick={() => choose('license')}>
            <FileText size={14} /> {t('License')}
          </button>
        </div>
      ) : null}
      {dialog === 'about' ? (
        <Modal
          title={
            <>
              {t('About')}
              <div className="modal-subtitle">{t('App name')}</div>
            </>
          }
          label={t('About')}
          onClose={close}
          className="narrow about"
          actions={siteButton(true)}
        >
          {closeX}
          <div className="about-banner">
            <img src={icon} alt="" width={48} height={48} />
            <div>
              {t('about.built_by') ? <div className="about-by">{t('about.built_by')}</div> : null}
              <div className="muted" dir="auto">
                {contact}
              </div>
            </div>
          </div>
          <p>{t('about.pitch')}</p>
          <ul>
            {[1, 2, 3, 4].map((i) => (
              <li key={i}>{t(`about.bullet${i}`)}</li>
            ))}
          </ul>
        </Modal>
      ) : null}
      {dialog === 'license' ? (
        <Modal title={t('License')} label={t('License')} onClose={close} actions={closeButton}>
          {closeX}
          {notice}
          {[1, 2, 3, 4, 5, 6].map((i) => (
            <p key={i}>{t(`license.p${i}`)}</p>
          ))}
        </Modal>
      ) : null}
      {dialog === 'help' ? (
        <Modal
          title={
            <>
              {t('Help guide')}
              <div className="modal-subtitle">{t('help.subtitle')}</div>
            </>
          }
          label={t('Help guide')}
          onClose={close}
          className="help-guide"
          actions={
            <>
              {siteButton(false)}
              {closeButton}
            </>
          }
        >
          {closeX}
          {notice}
          {HELP_SECTIONS.map(({ n, items, ordered }) => {
            const lis = Array.from({ length: items }, (_, i) => <li key={i}>{t(`help.s${n}.li${i + 1}`)}</li>);
            return (
              <section key={n} className={n === 8 ? 'help-section tip' : 'help-section'}>
                <h3>{t(`help.s${n}.title`)}</h3>
                <p>{t(`help.s${n}.p`)}</p>
                {items > 0 ? ordered ? <ol>{lis}</ol> : <ul>{lis}</ul> : null}
              </section>
            );
          })}
        </Modal>
      ) : null}
    </div>
  );
}

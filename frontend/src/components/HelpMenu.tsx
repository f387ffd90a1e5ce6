import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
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
const HELP_SECTIONS = [
  { n: 1, items: 4, ordered: true },
  { n: 2, items: 5 },
  { n: 3, items: 5 },
  { n: 4, items: 3 },
  { n: 5, items: 0 },
  { n: 6, items: 3 },
  { n: 7, items: 0 },
  { n: 8, items: 0 },
].map(({ n, items, ordered }) => ({
  n,
  ordered: ordered ?? false,
  title: `help.s${n}.title`,
  paragraph: `help.s${n}.p`,
  items: Array.from({ length: items }, (_, i) => `help.s${n}.li${i + 1}`),
}));
const ABOUT_BULLETS = [1, 2, 3, 4].map((i) => `about.bullet${i}`);
const LICENSE_PARAGRAPHS = [1, 2, 3, 4, 5, 6].map((i) => `license.p${i}`);

/** The keys the dialogs build from numbers, for the dictionary test. */
export const HELP_MENU_KEYS = [
  ...ABOUT_BULLETS,
  ...LICENSE_PARAGRAPHS,
  ...HELP_SECTIONS.flatMap((s) => [s.title, s.paragraph, ...s.items]),
];

type Item = { dialog: Exclude<Dialog, null>; label: string };

export function HelpMenu({ t, icon, maker, onOpenSite }: Props) {
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const items = useRef<Array<HTMLButtonElement | null>>([]);
  // Which item takes the focus when the menu opens: the first, or the last after ArrowUp.
  const [focusAt, setFocusAt] = useState(0);
  const menuItems: Item[] = [
    { dialog: 'about', label: t('About') },
    { dialog: 'help', label: t('Help guide') },
    { dialog: 'license', label: t('License') },
  ];

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  useEffect(() => {
    if (open) items.current[focusAt]?.focus();
  }, [open, focusAt]);

  const openAt = (i: number) => {
    setFocusAt(i);
    setOpen(true);
  };
  const closeMenu = () => {
    setOpen(false);
    button.current?.focus();
  };
  const choose = (d: Dialog) => {
    setOpen(false);
    setDialog(d);
  };
  const onButtonKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown') openAt(0);
    else if (e.key === 'ArrowUp') openAt(menuItems.length - 1);
    else return;
    e.preventDefault();
  };
  const onMenuKey = (e: KeyboardEvent) => {
    const at = items.current.findIndex((el) => el === document.activeElement);
    const last = menuItems.length - 1;
    const go = (i: number) => items.current[i]?.focus();
    if (e.key === 'ArrowDown') go(at >= last ? 0 : at + 1);
    else if (e.key === 'ArrowUp') go(at <= 0 ? last : at - 1);
    else if (e.key === 'Home') go(0);
    else if (e.key === 'End') go(last);
    else if (e.key === 'Escape') closeMenu();
    else if (e.key === 'Tab') {
      setOpen(false);
      return;
    } else return;
    e.preventDefault();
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
      <button
        ref={button}
        type="button"
        className="btn ghost"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? 'help-menu' : undefined}
        onClick={() => (open ? setOpen(false) : openAt(0))}
        onKeyDown={onButtonKey}
      >
        <CircleHelp size={16} /> {t('Help')}
      </button>
      {open ? (
        <div className="menu" role="menu" id="help-menu" aria-label={t('Help menu')} onKeyDown={onMenuKey}>
          {menuItems.map((item, i) => (
            <button
              key={item.dialog}
              ref={(el) => {
                items.current[i] = el;
              }}
              type="button"
              role="menuitem"
              tabIndex={-1}
              onClick={() => choose(item.dialog)}
            >
              {item.dialog === 'about' ? <Info size={14} /> : item.dialog === 'help' ? <BookOpen size={14} /> : <FileText size={14} />}{' '}
              {item.label}
            </button>
          ))}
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
          onClose={close} returnFocusTo={button}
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
            {ABOUT_BULLETS.map((key) => (
              <li key={key}>{t(key)}</li>
            ))}
          </ul>
        </Modal>
      ) : null}
      {dialog === 'license' ? (
        <Modal title={t('License')} label={t('License')} onClose={close} returnFocusTo={button} actions={closeButton}>
          {closeX}
          {notice}
          {LICENSE_PARAGRAPHS.map((key) => (
            <p key={key}>{t(key)}</p>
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
          onClose={close} returnFocusTo={button}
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
          {HELP_SECTIONS.map((section) => {
            const lis = section.items.map((key) => <li key={key}>{t(key)}</li>);
            return (
              <section key={section.n} className={section.n === 8 ? 'help-section tip' : 'help-section'}>
                <h3>{t(section.title)}</h3>
                <p>{t(section.paragraph)}</p>
                {lis.length > 0 ? section.ordered ? <ol>{lis}</ol> : <ul>{lis}</ul> : null}
              </section>
            );
          })}
        </Modal>
      ) : null}
    </div>
  );
}

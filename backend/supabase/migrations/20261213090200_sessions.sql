-- Sessions, their cast and their frozen chart copy; the lobby procedures.

create table public.sessions (
  id uuid primary key default gen_random_uuid(),
  group_id uuid not null references public.groups (id) on delete cascade,
  song_id uuid not null references public.songs (id) on delete cascade,
  host_id uuid not null references auth.users (id) on delete restrict,
  title text not null,
  artist text not null default '',
  player_count integer not null,
  status text not null default 'lobby',
  assignment_version integer not null default 1,
  mix_job_id uuid references public.jobs (id) on delete set null,
  reveal_at timestamptz,
  started_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint sessions_status check (status in ('lobby', 'recording', 'mixing', 'done', 'cancelled')),
  constraint sessions_player_count check (player_count between 2 and 8),
  constraint sessions_title_length check (char_length(title) between 1 and 200),
  constraint sessions_artist_length check (char_length(artist) <= 200),
  constraint sessions_assignment_version check (assignment_version >= 1)
);
create index sessions_group_created_idx on public.sessions (group_id, created_at desc);
create index sessions_song_idx on public.sessions (song_id);

alter table public.jobs
  add constraint jobs_session_fk foreign key (session_id) references public.sessions (id) on delete cascade;

create table public.session_players (
  session_id uuid not null references public.sessions (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  group_id uuid not null references public.groups (id) on delete cascade,
  part text not null,
  display_name text not null,
  ready boolean not null default false,
  finished boolean not null default false,
  reveal_ready boolean not null default false,
  latency_ms double precision,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (session_id, user_id),
  -- Deferrable so that one statement can swap or shuffle parts.
  constraint session_players_part_unique unique (session_id, part) deferrable initially immediate,
  constraint session_players_part check (part ~ '^P[1-8]$'),
  constraint session_players_name_length check (char_length(display_name) between 1 and 40),
  constraint session_players_latency check (latency_ms is null or latency_ms between -2000 and 2000)
);
create index session_players_group_idx on public.session_players (group_id);
create index session_players_user_idx on public.session_players (user_id);

create table public.session_charts (
  session_id uuid primary key references public.sessions (id) on delete cascade,
  group_id uuid not null references public.groups (id) on delete cascade,
  song_id uuid not null references public.songs (id) on delete cascade,
  source_version integer not null,
  chart jsonb not null,
  created_at timestamptz not null default now(),
  constraint session_charts_source_version check (source_version >= 1)
);
create index session_charts_group_idx on public.session_charts (group_id);

create trigger sessions_touch before update on public.sessions
  for each row execute function public.touch_updated_at();
create trigger session_players_touch before update on public.session_players
  for each row execute function public.touch_updated_at();

alter table public.sessions enable row level security;
alter table public.session_players enable row level security;
alter table public.session_charts enable row level security;

create policy sessions_select on public.sessions for select to authenticated
  using (public.is_group_member(group_id));
create policy session_players_select on public.session_players for select to authenticated
  using (public.is_group_member(group_id));
create policy session_charts_select on public.session_charts for select to authenticated
  using (public.is_group_member(group_id));

-- ---------------------------------------------------------------------------------------------

-- A chart for a session of p_count voices. A chart whose parts are exactly P1…Pn is kept;
-- otherwise solo lines are passed round the new parts in turn and lines with several singers
-- are sung by all.
create or replace function public.adapt_chart_to_voices(p_chart jsonb, p_count integer) returns jsonb
language sql immutable
set search_path = ''
as $$
  with wanted as (
    select jsonb_agg('P' || n order by n) as parts from generate_series(1, p_count) n
  ), lines as (
    select l, ord, jsonb_array_length(l -> 'singers') = 1 as solo
    from jsonb_array_elements(p_chart -> 'lines') with ordinality t(l, ord)
  ), numbered as (
    select l, ord, solo, row_number() over (partition by solo order by ord) as solo_no from lines
  )
  select case
    when (p_chart -> 'parts') @> w.parts and w.parts @> (p_chart -> 'parts') then p_chart
    else jsonb_set(jsonb_set(p_chart, '{parts}', w.parts), '{lines}', coalesce((
      select jsonb_agg(
        case when n.solo
          then n.l || jsonb_build_object(
            'singers', jsonb_build_array('P' || (((n.solo_no - 1) % p_count) + 1)), 'type', 'solo')
          else n.l || jsonb_build_object(
            'singers', w.parts, 'type', case when p_count = 2 then 'duet' else 'group' end)
        end order by n.ord)
      from numbered n), '[]'::jsonb))
  end
  from wanted w
$$;

create or replace function public.check_display_name(p_name text) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_name text := btrim(coalesce(p_name, ''));
begin
  if char_length(v_name) not between 1 and 40 then
    raise exception 'Bitte einen Anzeigenamen mit 1 bis 40 Zeichen eingeben.';
  end if;
  return v_name;
end
$$;

-- A session of the caller's band, locked for the change.
create or replace function public.lock_member_session(p_session uuid) returns public.sessions
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions;
begin
  perform public.caller_id();
  select * into v_session from public.sessions s where s.id = p_session for update;
  if not found or not public.is_group_member(v_session.group_id) then
    raise exception 'Diese Session ist nicht in deiner ausgewählten Gruppe verfügbar.';
  end if;
  return v_session;
end
$$;

create or replace function public.require_host(p_session public.sessions) returns void
language plpgsql stable
set search_path = ''
as $$
begin
  if p_session.host_id is distinct from auth.uid() then
    raise exception 'Das darf nur der Host dieser Session.';
  end if;
end
$$;

create or replace function public.require_status(p_session public.sessions, p_status text) returns void
language plpgsql stable
set search_path = ''
as $$
begin
  if p_session.status = p_status then
    return;
  end if;
  raise exception '%', case p_status
    when 'lobby' then 'Das geht nur, solange die Besetzung offen ist.'
    when 'recording' then 'Das geht nur, solange die Aufnahme läuft.'
    when 'mixing' then 'Das geht nur, während der Mix entsteht.'
    when 'done' then 'Das geht erst, wenn der Mix fertig ist.'
    else 'Das ist in diesem Zustand der Session nicht möglich.' end;
end
$$;

create or replace function public.require_player(p_session public.sessions)
returns public.session_players
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_player public.session_players;
begin
  select * into v_player from public.session_players p
  where p.session_id = p_session.id and p.user_id = auth.uid()
  for update;
  if not found then
    raise exception 'Du singst in dieser Session nicht mit.';
  end if;
  return v_player;
end
$$;

create or replace function public.create_session(
  p_song uuid, p_version integer, p_count integer, p_name text
) returns uuid
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user uuid := public.caller_id();
  v_song public.songs;
  v_chart jsonb;
  v_name text;
  v_id uuid := gen_random_uuid();
begin
  select * into v_song from public.songs s where s.id = p_song for share;
  if not found or not public.is_group_member(v_song.group_id) then
    raise exception 'Diesen Song gibt es nicht (mehr) in deiner Band.';
  end if;
  if v_song.status <> 'ready' then
    raise exception 'Bitte einen bereiten Song wählen.';
  end if;
  if p_version is distinct from v_song.chart_version then
    raise exception 'Das Chart dieses Songs wurde inzwischen geändert. Bitte die Seite neu laden und die Session erneut erstellen.';
  end if;
  if p_count is null or p_count not between 2 and 8 then
    raise exception 'Eine Session braucht 2 bis 8 Stimmen.';
  end if;
  v_name := public.check_display_name(p_name);
  select c.chart into v_chart from public.song_charts c
  where c.song_id = v_song.id and c.version = v_song.chart_version;
  if v_chart is null then
    raise exception 'Das Chart dieses Songs ist noch nicht bereit.';
  end if;

  insert into public.sessions (id, group_id, song_id, host_id, title, artist, player_count)
  values (v_id, v_song.group_id, v_song.id, v_user, v_song.title, v_song.artist, p_count);
  insert into public.session_charts (session_id, group_id, song_id, source_version, chart)
  values (v_id, v_song.group_id, v_song.id, v_song.chart_version,
          public.adapt_chart_to_voices(v_chart, p_count));
  insert into public.session_players (session_id, user_id, group_id, part, display_name)
  values (v_id, v_user, v_song.group_id, 'P1', v_name);
  return v_id;
end
$$;

-- Joins with the lowest free part.
create or replace function public.join_session(p_session uuid, p_name text) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_name text := public.check_display_name(p_name);
  v_part text;
begin
  perform public.require_status(v_session, 'lobby');
  if exists (select 1 from public.session_players p
             where p.session_id = v_session.id and p.user_id = auth.uid()) then
    raise exception 'Du singst in dieser Session schon mit.';
  end if;
  select 'P' || n into v_part
  from generate_series(1, v_session.player_count) n
  where not exists (select 1 from public.session_players p
                    where p.session_id = v_session.id and p.part = 'P' || n)
  order by n limit 1;
  if v_part is null then
    raise exception 'Alle Stimmen dieser Session sind schon vergeben.';
  end if;
  insert into public.session_players (session_id, user_id, group_id, part, display_name)
  values (v_session.id, auth.uid(), v_session.group_id, v_part, v_name);
end
$$;

create or replace function public.leave_session(p_session uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_player public.session_players := public.require_player(v_session);
begin
  perform public.require_status(v_session, 'lobby');
  if v_session.host_id = v_player.user_id then
    raise exception 'Als Host kannst du die Session nicht verlassen, nur absagen.';
  end if;
  delete from public.session_players p
  where p.session_id = v_session.id and p.user_id = v_player.user_id;
end
$$;

create or replace function public.cancel_session(p_session uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
begin
  perform public.require_host(v_session);
  if v_session.status not in ('lobby', 'recording') then
    raise exception 'Die Session kann nur in der Besetzung oder während der Aufnahme abgesagt werden.';
  end if;
  update public.sessions set status = 'cancelled' where id = v_session.id;
end
$$;

-- A new assignment is a new revision: every ready mark is cleared.
create or replace function public.bump_assignment(p_session uuid) returns void
language sql
security definer
set search_path = ''
as $$
  update public.sessions set assignment_version = assignment_version + 1 where id = p_session;
  update public.session_players set ready = false where session_id = p_session;
$$;

-- Gives a player a part; whoever held it takes the player's old part.
create or replace function public.assign_session_part(p_session uuid, p_user uuid, p_part text)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_old text;
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'lobby');
  if p_part is null or p_part !~ '^P[1-8]$'
     or substr(p_part, 2)::integer > v_session.player_count then
    raise exception 'Bitte einen Part von P1 bis P% wählen.', v_session.player_count;
  end if;
  select p.part into v_old from public.session_players p
  where p.session_id = v_session.id and p.user_id = p_user;
  if v_old is null then
    raise exception 'Diese Person singt in dieser Session nicht mit.';
  end if;
  update public.session_players p
  set part = case when p.user_id = p_user then p_part else v_old end
  where p.session_id = v_session.id and (p.user_id = p_user or p.part = p_part);
  perform public.bump_assignment(v_session.id);
end
$$;

-- Deals the players random distinct parts out of P1…Pn.
create or replace function public.shuffle_session_parts(p_session uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'lobby');
  if (select count(*) from public.session_players p where p.session_id = v_session.id) < 2 then
    raise exception 'Zum Auslosen braucht es mindestens zwei Stimmen.';
  end if;
  with players as (
    select p.user_id, row_number() over (order by random()) as k
    from public.session_players p where p.session_id = v_session.id
  ), parts as (
    select 'P' || n as part, row_number() over (order by random()) as k
    from generate_series(1, v_session.player_count) n
  )
  update public.session_players sp
  set part = parts.part
  from players join parts using (k)
  where sp.session_id = v_session.id and sp.user_id = players.user_id;
  perform public.bump_assignment(v_session.id);
end
$$;

create or replace function public.set_session_ready(p_session uuid, p_ready boolean, p_revision integer)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_player public.session_players := public.require_player(v_session);
begin
  perform public.require_status(v_session, 'lobby');
  if p_revision is distinct from v_session.assignment_version then
    raise exception 'Die Besetzung hat sich gerade geändert. Bitte prüfe deinen Part und bestätige erneut.';
  end if;
  update public.session_players p set ready = coalesce(p_ready, false)
  where p.session_id = v_session.id and p.user_id = v_player.user_id;
end
$$;

create or replace function public.start_session(p_session uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_players integer;
  v_ready integer;
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'lobby');
  select count(*), count(*) filter (where p.ready) into v_players, v_ready
  from public.session_players p where p.session_id = v_session.id;
  if v_players < v_session.player_count then
    raise exception 'Es sind noch nicht alle Stimmen besetzt.';
  end if;
  if v_ready < v_players then
    raise exception 'Noch nicht alle Stimmen sind bereit.';
  end if;
  update public.sessions set status = 'recording', started_at = now() where id = v_session.id;
end
$$;

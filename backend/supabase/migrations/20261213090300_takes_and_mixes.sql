-- Takes, the hand-in, the server clock and reveal, mixes and the mix procedures.

create table public.takes (
  id uuid primary key,
  session_id uuid not null references public.sessions (id) on delete cascade,
  group_id uuid not null references public.groups (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  line_id text not null,
  part text not null,
  attempt integer not null,
  duration_samples bigint not null,
  start_sample bigint not null,
  latency_samples bigint not null,
  size_bytes bigint not null,
  storage_path text not null unique,
  upload_complete boolean not null default false,
  selected boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint takes_part check (part ~ '^P[1-8]$'),
  constraint takes_line_id check (line_id ~ '^[A-Za-z0-9_-]{1,64}$'),
  constraint takes_attempt check (attempt >= 1),
  -- At most 370 s at 48 kHz; a 24-bit mono WAV with its 68-byte header.
  constraint takes_duration check (duration_samples between 1 and 17760000),
  constraint takes_size check (size_bytes = 68 + 3 * duration_samples),
  constraint takes_latency check (latency_samples between -96000 and 96000),
  constraint takes_selected_uploaded check (not selected or upload_complete),
  constraint takes_attempt_unique unique (session_id, user_id, line_id, attempt)
);
create unique index takes_one_selected_idx on public.takes (session_id, user_id, line_id) where selected;
create index takes_session_user_attempt_idx on public.takes (session_id, user_id, attempt);
create index takes_session_handed_in_idx on public.takes (session_id, user_id)
  where selected and upload_complete;
create index takes_group_idx on public.takes (group_id);

create table public.mixes (
  id uuid primary key default gen_random_uuid(),
  session_id uuid not null references public.sessions (id) on delete cascade,
  group_id uuid not null references public.groups (id) on delete cascade,
  job_id uuid references public.jobs (id) on delete set null,
  title text not null,
  artist text not null default '',
  duration_ms integer not null,
  wav_path text not null,
  mp3_path text not null,
  credits jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  constraint mixes_duration check (duration_ms between 1 and 3600000),
  constraint mixes_credits check (jsonb_typeof(credits) = 'object')
);
create index mixes_group_created_idx on public.mixes (group_id, created_at desc);
create index mixes_session_created_idx on public.mixes (session_id, created_at desc);

create trigger takes_touch before update on public.takes
  for each row execute function public.touch_updated_at();

alter table public.takes enable row level security;
alter table public.mixes enable row level security;

create policy takes_select on public.takes for select to authenticated
  using (public.is_group_member(group_id));
create policy mixes_select on public.mixes for select to authenticated
  using (public.is_group_member(group_id));

-- ---------------------------------------------------------------------------------------------

-- A take of the caller, locked, with its session.
create or replace function public.lock_own_take(p_take uuid) returns public.takes
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_take public.takes;
begin
  perform public.caller_id();
  select * into v_take from public.takes t where t.id = p_take for update;
  if not found or v_take.user_id <> auth.uid() then
    raise exception 'Diesen Take gibt es nicht (mehr).';
  end if;
  return v_take;
end
$$;

-- Registers a take for upload, idempotent per take id; attempts are numbered per line.
create or replace function public.register_take(
  p_id uuid, p_session uuid, p_line text, p_samples bigint, p_start bigint, p_latency bigint,
  p_bytes bigint,
  out upload_complete boolean, out storage_path text
)
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_player public.session_players := public.require_player(v_session);
  v_take public.takes;
  v_line jsonb;
  v_attempt integer;
begin
  if p_id is null then
    raise exception 'Dem Take fehlt seine Kennung.';
  end if;
  select * into v_take from public.takes t where t.id = p_id;
  if found then
    if v_take.user_id <> v_player.user_id or v_take.session_id <> v_session.id
       or v_take.line_id is distinct from p_line or v_take.duration_samples is distinct from p_samples
       or v_take.size_bytes is distinct from p_bytes then
      raise exception 'Diese Take-Kennung ist schon für eine andere Aufnahme vergeben.';
    end if;
    -- An unfinished upload may only continue while the session records.
    if not v_take.upload_complete then
      perform public.require_status(v_session, 'recording');
    end if;
    upload_complete := v_take.upload_complete;
    storage_path := v_take.storage_path;
    return;
  end if;

  perform public.require_status(v_session, 'recording');
  select l into v_line
  from public.session_charts c, jsonb_array_elements(c.chart -> 'lines') l
  where c.session_id = v_session.id and l ->> 'id' = p_line;
  if v_line is null then
    raise exception 'Diese Zeile gibt es im Chart der Session nicht.';
  end if;
  if not (v_line -> 'singers') ? v_player.part then
    raise exception 'Diese Zeile gehört nicht zu deinem Part.';
  end if;
  if p_samples is null or p_samples not between 1 and 17760000 then
    raise exception 'Der Take ist leer oder länger als erlaubt.';
  end if;
  if p_bytes is null or p_bytes <> 68 + 3 * p_samples then
    raise exception 'Die Take-Datei hat nicht die erwartete Größe.';
  end if;
  if p_start is null or p_latency is null or p_latency not between -96000 and 96000 then
    raise exception 'Die Zeitangaben des Takes sind ungültig.';
  end if;

  select coalesce(max(t.attempt), 0) + 1 into v_attempt from public.takes t
  where t.session_id = v_session.id and t.user_id = v_player.user_id and t.line_id = p_line;
  insert into public.takes (id, session_id, group_id, user_id, line_id, part, attempt,
                            duration_samples, start_sample, latency_samples, size_bytes, storage_path)
  values (p_id, v_session.id, v_session.group_id, v_player.user_id, p_line, v_player.part, v_attempt,
          p_samples, p_start, p_latency, p_bytes,
          v_session.group_id::text || '/' || v_session.id::text || '/' || v_player.user_id::text
            || '/' || p_id::text || '.wav')
  returning takes.upload_complete, takes.storage_path into upload_complete, storage_path;
end
$$;

create or replace function public.complete_take_upload(p_take uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_take public.takes := public.lock_own_take(p_take);
  v_size bigint;
begin
  if v_take.upload_complete then
    return;
  end if;
  select (o.metadata ->> 'size')::bigint into v_size
  from storage.objects o where o.bucket_id = 'takes' and o.name = v_take.storage_path;
  if not found then
    raise exception 'Der Take ist noch nicht vollständig hochgeladen.';
  end if;
  if v_size is distinct from v_take.size_bytes then
    raise exception 'Die hochgeladene Take-Datei hat nicht die angemeldete Größe.';
  end if;
  update public.takes set upload_complete = true where id = v_take.id;
end
$$;

-- One selected take per user and line; the selection freezes once the mix starts.
create or replace function public.select_take(p_take uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions;
  v_take public.takes := public.lock_own_take(p_take);
begin
  v_session := public.lock_member_session(v_take.session_id);
  perform public.require_player(v_session);
  perform public.require_status(v_session, 'recording');
  if not v_take.upload_complete then
    raise exception 'Bitte den Take zuerst vollständig hochladen.';
  end if;
  update public.takes t set selected = false
  where t.session_id = v_take.session_id and t.user_id = v_take.user_id
    and t.line_id = v_take.line_id and t.selected and t.id <> v_take.id;
  update public.takes set selected = true where id = v_take.id;
end
$$;

create or replace function public.remove_take(p_take uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_take public.takes := public.lock_own_take(p_take);
begin
  if v_take.selected then
    raise exception 'Ein für den Mix ausgewählter Take kann nicht gelöscht werden.';
  end if;
  delete from public.takes where id = v_take.id;
end
$$;

-- Hands in the caller's voice: every line of the part needs a selected, uploaded take.
create or replace function public.finish_recording(p_session uuid, p_latency double precision)
returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_player public.session_players := public.require_player(v_session);
  v_lines integer;
  v_missing integer;
begin
  perform public.require_status(v_session, 'recording');
  if p_latency is null or p_latency = 'NaN'::float8 or p_latency not between -2000 and 2000 then
    raise exception 'Der Latenz-Offset muss zwischen -2000 und 2000 ms liegen.';
  end if;
  select count(*), count(*) filter (where not exists (
           select 1 from public.takes t
           where t.session_id = v_session.id and t.user_id = v_player.user_id
             and t.line_id = l ->> 'id' and t.selected and t.upload_complete))
  into v_lines, v_missing
  from public.session_charts c, jsonb_array_elements(c.chart -> 'lines') l
  where c.session_id = v_session.id and (l -> 'singers') ? v_player.part;
  if v_lines = 0 then
    raise exception 'Dein Part hat keine Zeilen zum Abgeben.';
  end if;
  if v_missing > 0 then
    raise exception 'Für % von % Zeilen deines Parts fehlt noch ein ausgewählter, hochgeladener Take.',
      v_missing, v_lines;
  end if;
  update public.session_players p set finished = true, latency_ms = p_latency
  where p.session_id = v_session.id and p.user_id = v_player.user_id;
end
$$;

-- The service's clock in epoch milliseconds, read at the moment of the call.
create or replace function public.server_clock() returns bigint
language sql volatile
set search_path = ''
as $$
  select floor(extract(epoch from clock_timestamp()) * 1000)::bigint
$$;

create or replace function public.set_reveal_ready(p_session uuid, p_ready boolean) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_player public.session_players := public.require_player(v_session);
begin
  perform public.require_status(v_session, 'done');
  update public.session_players p set reveal_ready = coalesce(p_ready, false)
  where p.session_id = v_session.id and p.user_id = v_player.user_id;
end
$$;

-- The reveal starts 15 s after the call, on the service's clock.
create or replace function public.schedule_reveal(p_session uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'done');
  if not exists (select 1 from public.session_players p
                 where p.session_id = v_session.id and p.user_id = v_session.host_id and p.reveal_ready) then
    raise exception 'Bitte zuerst deinen eigenen Player vorbereiten.';
  end if;
  update public.sessions set reveal_at = clock_timestamp() + interval '15 seconds'
  where id = v_session.id;
end
$$;

-- Queues the mix of every selected take and freezes the selection and uploads.
create or replace function public.start_mix(
  p_session uuid, p_autotune boolean, p_strength double precision, p_preset text, p_guide boolean,
  p_allow_partial boolean
) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_unfinished integer;
  v_takes jsonb;
  v_job uuid;
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'recording');
  if p_preset is null or p_preset not in ('clean', 'warm', 'party') then
    raise exception 'Bitte einen der angebotenen Sounds wählen.';
  end if;
  if p_strength is null or p_strength = 'NaN'::float8 or p_strength not between 0 and 1 then
    raise exception 'Die Stärke der Tonhöhenkorrektur muss zwischen 0 und 100 Prozent liegen.';
  end if;
  select count(*) filter (where not p.finished) into v_unfinished
  from public.session_players p where p.session_id = v_session.id;
  if v_unfinished > 0 and not coalesce(p_allow_partial, false) then
    raise exception 'Noch nicht alle Stimmen sind abgegeben.';
  end if;
  select jsonb_agg(t.id order by t.line_id, t.part) into v_takes
  from public.takes t
  where t.session_id = v_session.id and t.selected and t.upload_complete;
  if v_takes is null then
    raise exception 'Es gibt noch keinen ausgewählten Take, der gemischt werden kann.';
  end if;
  insert into public.jobs (group_id, kind, session_id, params)
  values (v_session.group_id, 'mix', v_session.id, jsonb_build_object(
    'autotune', coalesce(p_autotune, false), 'strength', p_strength, 'preset', p_preset,
    'guide', coalesce(p_guide, false), 'partial', v_unfinished > 0, 'takes', v_takes))
  returning id into v_job;
  update public.sessions set status = 'mixing', mix_job_id = v_job where id = v_session.id;
end
$$;

-- Queues the failed mix again, or calls it off (the session returns to recording).
create or replace function public.retry_mix(p_session uuid, p_cancel boolean) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session public.sessions := public.lock_member_session(p_session);
  v_job public.jobs;
begin
  perform public.require_host(v_session);
  perform public.require_status(v_session, 'mixing');
  select * into v_job from public.jobs j where j.id = v_session.mix_job_id for update;
  if found and v_job.status <> 'failed' then
    raise exception 'Der Mix läuft noch; erst ein fehlgeschlagener Mix kann wiederholt oder abgesagt werden.';
  end if;
  if coalesce(p_cancel, false) then
    if found then
      update public.jobs set status = 'cancelled', finished_at = now() where id = v_job.id;
    end if;
    update public.sessions set status = 'recording', mix_job_id = null where id = v_session.id;
  elsif found then
    update public.jobs
    set status = 'queued', progress = 0, error_message = null, locked_by = null, locked_at = null,
        started_at = null, finished_at = null
    where id = v_job.id;
  else
    raise exception 'Zu dieser Session gibt es keinen Mix, der wiederholt werden kann.';
  end if;
end
$$;
